// Internal to the web layer: the engine's profile, its environment, and the
// conversions between our values and the page's JSON.
#pragma once

#include "platform/Value.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <string>

class QWebEngineProfile;

namespace pf::web {

// Sets the engine's start flags (no sandbox when running as root) and
// registers the private scheme; idempotent, must run before the engine starts.
void prepareEngine();
// The one profile of the program's web views (cookies, cache, the private scheme).
QWebEngineProfile* profile();

// JSON text of a value: strings escaped for a script, numbers written without
// the user's locale, data as base64 text, dates as seconds since 1970; objects
// are null.
std::string jsonText(const Value& value);
// A value of JSON text (any JSON value, not only objects); nullopt when malformed.
std::optional<Value> valueOfJSON(const std::string& text);

// A value of a script's result.
Value valueOfVariant(const QVariant& v);

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

} // namespace pf::web
