#pragma once
// The page-address parser, under the name the bridge has always used for it (it lives in
// url/page_url.hpp, where the framework can reach it too).

#include "url/page_url.hpp"

namespace tabro::bridge {

using url::parse_page_url;

}  // namespace tabro::bridge
