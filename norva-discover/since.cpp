#include "discover/since.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "devicelist/csv.h"
#include "discover/discover_text.h"
#include "discover/output.h"

using namespace model;

namespace discover {
namespace {

// --- A small JSON reader ------------------------------------------------------
// Enough JSON for what --json writes, strictly: UTF-8 text, no byte-order
// mark, nesting at most kMaxDepth deep and at most kMaxValues values, so
// that no FILE can make it recurse or allocate without bound.

constexpr int kMaxDepth = 8;
constexpr size_t kMaxValues = (kMaxDevices + 1) * 64;

struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  std::string text;  // String: the decoded text; Number: as written; Bool: "true" or "false"
  std::vector<JsonValue> items;   // an array's values, an object's members' values
  std::vector<std::string> names;  // an object's members' names, one for each of `items`
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The whole text as one value; false with at() the first byte not taken.
  bool Document(JsonValue& value) {
    SkipBlanks();
    if (!Value(value, 1)) return false;
    SkipBlanks();
    return at_ == text_.size();
  }
  size_t at() const { return at_; }
  bool tooManyValues() const { return tooMany_; }

 private:
  bool More() const { return at_ < text_.size(); }
  char Peek() const { return More() ? text_[at_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c || !More()) return false;
    ++at_;
    return true;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  void SkipBlanks() {
    while (More() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  bool Value(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    if (++values_ > kMaxValues) {
      tooMany_ = true;
      return false;
    }
    switch (Peek()) {
      case '{':
        return ObjectValue(value, depth);
      case '[':
        return ArrayValue(value, depth);
      case '"':
        value.kind = JsonValue::String;
        return StringValue(value.text);
      case 't':
        value.kind = JsonValue::Bool;
        value.text = "true";
        return Word("true");
      case 'f':
        value.kind = JsonValue::Bool;
        value.text = "false";
        return Word("false");
      case 'n':
        value.kind = JsonValue::Null;
        return Word("null");
      default:
        value.kind = JsonValue::Number;
        return NumberValue(value.text);
    }
  }

  bool ObjectValue(JsonValue& value, int depth) {
    value.kind = JsonValue::Object;
    Take('{');
    SkipBlanks();
    if (Take('}')) return true;
    for (;;) {
      SkipBlanks();
      std::string& name = value.names.emplace_back();
      if (Peek() != '"' || !StringValue(name)) return false;
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      if (!Value(value.items.emplace_back(), depth + 1)) return false;
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ArrayValue(JsonValue& value, int depth) {
    value.kind = JsonValue::Array;
    Take('[');
    SkipBlanks();
    if (Take(']')) return true;
    for (;;) {
      SkipBlanks();
      if (!Value(value.items.emplace_back(), depth + 1)) return false;
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool Digits() {
    const size_t start = at_;
    while (More() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool NumberValue(std::string& out) {
    const size_t start = at_;
    Take('-');
    if (Peek() == '0')
      ++at_;
    else if (!(Peek() >= '1' && Peek() <= '9') || !Digits())
      return false;
    if (Take('.') && !Digits()) return false;
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    out.assign(text_.substr(start, at_ - start));
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(long& cp) {
    if (text_.size() - at_ < 4) return false;
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = HexDigit(text_[at_ + static_cast<size_t>(k)]);
      if (digit < 0) return false;
      cp = cp * 16 + digit;
    }
    at_ += 4;
    return true;
  }

  static void AppendUtf8(std::string& out, long cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // One UTF-8 sequence of the text taken whole, or false where it is not
  // one (overlong forms, surrogates and code points past U+10FFFF too).
  bool Utf8Sequence(std::string& out) {
    size_t next = at_;
    if (DecodeUtf8At(text_, next) < 0x80) return false;
    out.append(text_, at_, next - at_);
    at_ = next;
    return true;
  }

  bool StringValue(std::string& out) {
    if (!Take('"')) return false;
    for (;;) {
      if (!More()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!Utf8Sequence(out)) return false;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char e = Peek();
      if (!More()) return false;
      ++at_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          long cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            long low = 0;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  size_t values_ = 0;
  bool tooMany_ = false;
};

// --- The list's shape -----------------------------------------------------------

// Reads the camera objects of the document into rows; false (with `error`)
// at the first member missing or of another kind.
class CameraReader {
 public:
  CameraReader(UiLanguageIndex language, std::string& error) : language_(language), error_(error) {}

  bool Read(const JsonValue& object, size_t index, CameraRow& row) {
    index_ = std::to_string(index + 1);
    if (object.kind != JsonValue::Object) return Fail(DTX_SINCE_NOT_A_LIST, {});
    object_ = &object;
    std::vector<std::string_view> names(object.names.begin(), object.names.end());
    std::sort(names.begin(), names.end());
    if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
      return Fail(DTX_SINCE_BAD_FIELD, std::string(*twice));
    if (Find("change") != nullptr) return Fail(DTX_SINCE_NOT_A_LIST, {});
    const char* const cells[] = {"no", "model", "ip_address", "subnet_mask", "version"};
    for (size_t c = 0; c < row.cells.size(); ++c)
      if (!Text(cells[c], row.cells[c])) return false;
    const JsonValue* parts = Need("version_parts", JsonValue::Array);
    if (parts == nullptr) return false;
    if (parts->items.size() != row.versionParts.size()) return Fail(DTX_SINCE_BAD_FIELD, "version_parts");
    for (size_t p = 0; p < row.versionParts.size(); ++p) {
      if (parts->items[p].kind != JsonValue::String) return Fail(DTX_SINCE_BAD_FIELD, "version_parts");
      row.versionParts[p] = parts->items[p].text;
    }
    const JsonValue* prefix = Need("prefix_length", JsonValue::Number);
    if (prefix == nullptr) return false;
    const std::string& digits = prefix->text;
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > 32)
      return Fail(DTX_SINCE_BAD_FIELD, "prefix_length");
    row.prefixLength = std::stoi(digits);
    if (!Text("interface", row.interfaceName) || !Text("reply_from", row.replyFrom)) return false;
    if (const JsonValue* status = Find("version_status")) {
      const auto named = status->kind == JsonValue::String ? VersionStatusNamed(status->text) : std::nullopt;
      if (!named) return Fail(DTX_SINCE_BAD_FIELD, "version_status");
      row.status = named;
    }
    if (const JsonValue* report = Find("version_report")) {
      if (report->kind != JsonValue::String) return Fail(DTX_SINCE_BAD_FIELD, "version_report");
      row.versionReport = report->text;
    }
    return true;
  }

 private:
  bool Fail(DiscoverTextId id, const std::string& field) {
    error_ = DiscoverText(id, language_, {index_, TerminalSafe(field, false)});
    return false;
  }
  const JsonValue* Find(const char* name) const {
    for (size_t i = 0; i < object_->names.size() && i < object_->items.size(); ++i)
      if (object_->names[i] == name) return &object_->items[i];
    return nullptr;
  }
  const JsonValue* Need(const char* name, JsonValue::Kind kind) {
    const JsonValue* value = Find(name);
    if (value == nullptr) {
      Fail(DTX_SINCE_MISSING_FIELD, name);
      return nullptr;
    }
    if (value->kind != kind) {
      Fail(DTX_SINCE_BAD_FIELD, name);
      return nullptr;
    }
    return value;
  }
  bool Text(const char* name, std::string& out) {
    const JsonValue* value = Need(name, JsonValue::String);
    if (value == nullptr) return false;
    out = value->text;
    return true;
  }

  UiLanguageIndex language_;
  std::string& error_;
  const JsonValue* object_ = nullptr;
  std::string index_;
};

// A camera's texts as the window shows them, for comparing this search's
// rows (the cameras' bytes) with FILE's (already the window's text).
std::string Shown(const std::string& bytes) { return WindowText(bytes); }

bool VersionWasRead(const CameraRow& row) {
  return row.status ? *row.status == VersionStatus::Read : !row.cells[4].empty();
}

DiscoverTextId ChangeWord(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::New:
      return DTX_CHANGE_NEW;
    case ChangeKind::Gone:
      return DTX_CHANGE_GONE;
    case ChangeKind::Changed:
      break;
  }
  return DTX_CHANGE_CHANGED;
}

std::vector<std::string> ChangeTitles(UiLanguageIndex language, bool trim) {
  std::vector<std::string> titles{DiscoverText(DTX_COL_CHANGE, language)};
  for (std::string title : ColumnTitles(language)) {
    if (trim) title.erase(0, title.find_first_not_of(' '));
    titles.push_back(title);
  }
  titles.push_back(DiscoverText(DTX_COL_MODEL_BEFORE, language));
  titles.push_back(DiscoverText(DTX_COL_VERSION_BEFORE, language));
  return titles;
}

}  // namespace

EarlierList ParseEarlierList(std::string_view text, UiLanguageIndex language) {
  EarlierList list;
  JsonValue document;
  JsonReader reader(text);
  if (!reader.Document(document)) {
    list.error = reader.tooManyValues() ? DiscoverText(DTX_SINCE_TOO_MANY, language, {std::to_string(kMaxDevices)})
                                        : DiscoverText(DTX_SINCE_NOT_JSON, language, {std::to_string(reader.at() + 1)});
    return list;
  }
  if (document.kind != JsonValue::Array) {
    list.error = DiscoverText(DTX_SINCE_NOT_A_LIST, language);
    return list;
  }
  if (document.items.size() > static_cast<size_t>(kMaxDevices)) {
    list.error = DiscoverText(DTX_SINCE_TOO_MANY, language, {std::to_string(kMaxDevices)});
    return list;
  }
  CameraReader cameras(language, list.error);
  std::vector<CameraRow> rows;
  for (size_t i = 0; i < document.items.size(); ++i) {
    CameraRow row;
    if (!cameras.Read(document.items[i], i, row)) return list;
    // The search keeps the first reply for each address as its bytes came;
    // two addresses that are not UTF-8 can come out the same text.  As the
    // search does, the first row for an address is the camera.
    const bool known = std::any_of(rows.begin(), rows.end(),
                                   [&row](const CameraRow& earlier) { return earlier.cells[2] == row.cells[2]; });
    if (!known) rows.push_back(std::move(row));
  }
  list.rows = std::move(rows);
  return list;
}

EarlierList ReadEarlierList(const std::string& path, UiLanguageIndex language) {
  EarlierList list;
  const auto refuse = [&](const std::string& reason) {
    list.rows.clear();
    list.error = DiscoverText(DTX_SINCE_REFUSED, language, {TerminalSafe(path, false), reason});
    return list;
  };
  // Not blocking on a FIFO, not taking a terminal: only a regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(DiscoverText(DTX_SINCE_CANNOT_OPEN, language, {std::strerror(errno)}));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) return refuse(DiscoverText(DTX_SINCE_CANNOT_READ, language, {std::strerror(errno)}));
  if (!S_ISREG(status.st_mode)) return refuse(DiscoverText(DTX_SINCE_NOT_REGULAR, language));
  const std::string tooLarge = DiscoverText(DTX_SINCE_TOO_LARGE, language, {std::to_string(kMaxSinceFileBytes)});
  if (static_cast<unsigned long long>(status.st_size) > kMaxSinceFileBytes) return refuse(tooLarge);
  // One byte more than the limit tells a file that grew meanwhile.
  std::string text(kMaxSinceFileBytes + 1, '\0');
  size_t held = 0;
  while (held < text.size()) {
    const ssize_t got = read(fd, text.data() + held, text.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse(DiscoverText(DTX_SINCE_CANNOT_READ, language, {std::strerror(errno)}));
    if (got == 0) break;
    held += static_cast<size_t>(got);
  }
  if (held > kMaxSinceFileBytes) return refuse(tooLarge);
  text.resize(held);
  list = ParseEarlierList(text, language);
  if (!list.error.empty()) return refuse(list.error);
  return list;
}

std::vector<CameraChange> CompareLists(const std::vector<CameraRow>& before, const std::vector<CameraRow>& now) {
  std::vector<CameraChange> changes;
  const auto earlier = [&](const std::string& address) -> const CameraRow* {
    for (const CameraRow& row : before)
      if (row.cells[2] == address) return &row;
    return nullptr;
  };
  for (const CameraRow& row : now) {
    const CameraRow* was = earlier(Shown(row.cells[2]));
    if (was == nullptr) {
      changes.push_back({ChangeKind::New, row, {}});
      continue;
    }
    const bool otherModel = Shown(row.cells[1]) != was->cells[1];
    const bool otherVersion = VersionWasRead(row) && VersionWasRead(*was) && Shown(row.cells[4]) != was->cells[4];
    if (otherModel || otherVersion) changes.push_back({ChangeKind::Changed, row, *was});
  }
  for (const CameraRow& row : before) {
    bool answering = false;
    for (const CameraRow& current : now) answering = answering || Shown(current.cells[2]) == row.cells[2];
    if (!answering) changes.push_back({ChangeKind::Gone, row, {}});
  }
  return changes;
}

std::string ChangesJson(const std::vector<CameraChange>& changes) {
  if (changes.empty()) return std::string();
  static const char* const kWords[] = {"new", "gone", "changed"};
  std::string out = "[\n";
  for (size_t i = 0; i < changes.size(); ++i) {
    const CameraChange& change = changes[i];
    std::string object = JsonCamera(change.now);
    object.pop_back();  // its "}"
    out += "{\"change\":\"" + std::string(kWords[static_cast<int>(change.kind)]) + "\"," + object.substr(1);
    if (change.kind == ChangeKind::Changed) out += ",\"before\":" + JsonCamera(change.before);
    out += i + 1 < changes.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

std::string ChangesCsv(const std::vector<CameraChange>& changes, UiLanguageIndex language, bool terminal) {
  if (changes.empty()) return std::string();
  const auto cell = [terminal](const std::string& bytes) {
    const std::string shown = WindowText(bytes);
    return terminal ? TerminalSafe(shown, false) : shown;
  };
  std::vector<std::vector<std::string>> lines;
  for (const CameraChange& change : changes) {
    std::vector<std::string>& line = lines.emplace_back();
    line.push_back(DiscoverText(ChangeWord(change.kind), language));
    for (const std::string& text : change.now.cells) line.push_back(cell(text));
    const bool changed = change.kind == ChangeKind::Changed;
    line.push_back(changed ? cell(change.before.cells[1]) : std::string());
    line.push_back(changed ? cell(change.before.cells[4]) : std::string());
  }
  return devicelist::CsvText(ChangeTitles(language, false), lines);
}

std::string ChangesTable(const std::vector<CameraChange>& changes, UiLanguageIndex language) {
  if (changes.empty()) return std::string();
  std::vector<std::vector<std::string>> lines{ChangeTitles(language, true)};
  for (const CameraChange& change : changes) {
    std::vector<std::string>& line = lines.emplace_back();
    line.push_back(DiscoverText(ChangeWord(change.kind), language));
    for (size_t c = 0; c + 1 < change.now.cells.size(); ++c)
      line.push_back(TerminalSafe(WindowText(change.now.cells[c]), false));
    line.push_back(TableVersionCell(change.now, language));
    const bool changed = change.kind == ChangeKind::Changed;
    line.push_back(changed ? TerminalSafe(WindowText(change.before.cells[1]), false) : std::string());
    line.push_back(changed ? TableVersionCell(change.before, language) : std::string());
  }
  return AlignedColumns(lines);
}

}  // namespace discover
