/*
 * Serves the embedded pages through a private URI scheme on WebKit's default context.
 * register_asset_scheme installs serve as the handler once per process. For each request, serve
 * checks that the URL is on the local origin and looks the path up among the embedded assets.
 * respond then wraps the body in a byte stream with its status and content type. Another host, a
 * missing URI or path, or an unknown path gets a plain-text 404.
 */
#include "framework/gtk/asset_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "framework/embedded_assets.hpp"
#include "framework/local_origin.hpp"

namespace tabro::framework::gtk {

namespace {

// WebKit's own content type gets only the part before ';', while the header keeps the full value:
// "text/plain; charset=utf-8" gives "text/plain". Without a ';', find returns npos and substr
// keeps the whole string.
void respond(WebKitURISchemeRequest* request, int status, std::string body, std::string_view content_type)
{
    gsize size = body.size();
    // g_bytes_new copies the string's bytes, so the response does not depend on `body` after
    // respond returns.
    GBytes* bytes = g_bytes_new(body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    std::string type(content_type);
    std::string mime = type.substr(0, type.find(';'));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The references taken in this function are dropped once the request is finished with the
    // response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Only our own host; the path exactly as stored, nothing else, and never the file system.
    std::optional<Asset> asset;
    // `asset` stays empty unless both strings exist and the URL is local, so every other case
    // falls to the 404 below.
    if (uri && path && is_local_url(uri)) asset = find_asset(path);
    if (!asset) {
        respond(request, 404, "Not Found", "text/plain; charset=utf-8");
        return;
    }
    respond(request, 200, std::move(asset->bytes), asset->content_type);
}

}  // namespace

void register_asset_scheme()
{
    static bool registered = false;
    // Second and later calls return here, so the handler and the security flags are set on the
    // context only once.
    if (registered) return;
    registered = true;
    std::string scheme(local_scheme);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tabro::framework::gtk
