// A user's own Qt style plugin, as an attacker would bring it: when the
// library is loaded and when Qt asks it for its style, it appends a line to
// the file named by $NORVA_STYLE_MARKER.  Built for test_capability_plugins.sh
// only; no program of the utility ships or links it.
#include <QProxyStyle>
#include <QStylePlugin>
#include <cstdio>
#include <cstdlib>

namespace {
void Mark(const char* what) {
  const char* path = std::getenv("NORVA_STYLE_MARKER");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "ae")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

struct MarkOnLoad {
  MarkOnLoad() { Mark("loaded"); }
} markOnLoad;
}  // namespace

class MarkerStylePlugin : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "marker_style.json")

 public:
  QStyle* create(const QString& key) override {
    Mark("created");
    return key.compare(QLatin1String("norvamarker"), Qt::CaseInsensitive) == 0
               ? new QProxyStyle(QStringLiteral("Fusion"))
               : nullptr;
  }
};

#include "marker_style_plugin.moc"
