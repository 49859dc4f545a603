#pragma once
// The opener on GIO: the desktop's default handler for the address's scheme, started
// directly, never through a shell.

#include "framework/opener.hpp"

namespace tabro::framework::gtk {

class GioOpener final : public Opener {
public:
    std::optional<std::string> open(const std::string& address) override;
};

}  // namespace tabro::framework::gtk
