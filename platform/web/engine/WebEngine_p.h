// Internal to the web engine library: the engine's profile and environment,
// and script values.
#pragma once

#include "platform/Value.h"
#include "platform/web/WebBackend_p.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <string>

class QWebEngineProfile;

namespace pf::web {

// Sets the engine's start flags (no sandbox when running as root) and
// registers the private scheme; idempotent, runs before any engine object.
void prepareEngine();
// The one profile of the program's web views (cookies, cache, the private scheme).
QWebEngineProfile* profile();

// The engine's page behind a view, and the one cookie store.
std::unique_ptr<WebViewEngine> makeEngineWebView(WebView::Private* view);
WebCookieEngine& engineCookies();

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

} // namespace pf::web
