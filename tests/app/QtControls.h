#pragma once
// The Qt widgets behind the framework's controls, for tests that drive them
// as a user would.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/vcl/StdCtrls.h"

inline QComboBox* Combo(const vcl::TComboBox& Control) {
  return static_cast<QComboBox*>(Control.Widget());
}
inline QLineEdit* LineEdit(const vcl::TEdit& Control) {
  return static_cast<QLineEdit*>(Control.Widget());
}
inline QAbstractButton* Button(const vcl::TSpeedButton& Control) {
  return static_cast<QAbstractButton*>(Control.Widget());
}
inline QPushButton* Button(const vcl::TButton& Control) {
  return static_cast<QPushButton*>(Control.Widget());
}
