#pragma once
// The private scheme that serves the embedded pages (tabro://localhost/<page>).

namespace tabro::framework::gtk {

// Registers the scheme on the default web context, as secure (clipboard and other
// secure-context APIs need it) and CORS-enabled. Main thread; once per process.
void register_asset_scheme();

}  // namespace tabro::framework::gtk
