#pragma once

#include <QString>
#include <functional>

namespace nuvro {

enum class MessageIcon { None, Error, Warning };

// The program's default caption for its message boxes.
QString defaultCaption();

// A modal message box with one OK button; returns when the user has closed it.
void showMessageBox(const QString& text, MessageIcon icon);

// Tests put a recorder here instead of a real box; an empty handler restores the real one.
using MessageBoxHandler = std::function<void(const QString& text, MessageIcon icon)>;
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace nuvro
