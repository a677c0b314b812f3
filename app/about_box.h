// The About box: the program's icon, its title in the user's language, the
// version and the maker.  Modal to the main window; OK, Enter, Escape and
// the close box close it.
#pragma once

#include <QDialog>

#include "platform/locale_name.h"

class QPushButton;
class StaticText;

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  // `localeLanguageName`: where the box's language test reads the locale.
  // The box is made and set up in its language here; exec() shows it.
  explicit AboutBox(QWidget* parent = nullptr,
                    platform::LocaleNameSource localeLanguageName = platform::UserLocaleLanguageName);

  StaticText* titleLabel() const { return titleLabel_; }
  QPushButton* okButton() const { return okButton_; }

 private:
  StaticText* titleLabel_ = nullptr;
  QPushButton* okButton_ = nullptr;
};
