/*
 * Helpers for building the settings window's pages: named default buttons and spin boxes, a
 * red-text switch for labels, a string conversion and access to the loaded configuration.
 */
#pragma once
// Small helpers shared by the settings window's files (not a public interface).
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <string>

#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_guiclasses.h"

namespace kv::options {

inline QPushButton* DefaultButton(QWidget* parent, const char* name) {
  return Named(new QPushButton(QStringLiteral("Установить настройки по умолчанию"), parent), name,
               QStringLiteral("Установить настройки по умолчанию"));
}

// The range is inclusive at both ends and is set before any value, so a later setValue is clamped
// into it.
inline QSpinBox* Spin(QWidget* parent, const char* name, const QString& label, int lo, int hi) {
  auto* s = Named(new QSpinBox(parent), name, label);
  s->setRange(lo, hi);
  return s;
}

// Passing false clears the whole style sheet, so any other style set on the label is removed too.
inline void SetRed(QLabel* label, bool red) { label->setStyleSheet(red ? QStringLiteral("color: red;") : QString()); }

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Throws EKvException when no configuration is loaded, so callers get a reference and need no null
// check.
inline TKVConfig& Config() {
  if (gKVConfig == nullptr) throw EKvException("No configuration");
  return *gKVConfig;
}

}  // namespace kv::options
