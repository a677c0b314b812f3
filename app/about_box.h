// The About box: the program's icon, its title in the user's language, the
// version and the maker.  Modal to the main dialog; OK, Enter, Escape and
// the close box close it.
#pragma once

#include <QDialog>
#include <QMap>

#include "platform/locale_name.h"

class StaticText;

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  // `localeLanguageName`: where the box's language test reads the locale.
  explicit AboutBox(QWidget* parent = nullptr,
                    platform::LocaleNameSource localeLanguageName = platform::UserLocaleLanguageName);

  // Creates the controls of the template, runs OnInitDialog and the box
  // modally; returns when it has been closed.
  int DoModal();

  QWidget* GetDlgItem(int id) const { return controls_.value(id, nullptr); }

  // IDC_ABOUT_TITLE, bound by the data exchange.
  StaticText* m_titleText = nullptr;

 protected:
  void DoDataExchange();
  virtual bool OnInitDialog();

 private:
  void CreateControls();

  const platform::LocaleNameSource localeLanguageName_;
  QMap<int, QWidget*> controls_;
  bool created_ = false;
};
