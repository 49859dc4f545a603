#pragma once
// A page in memory: a label, an address (or none when it cannot be read) and the scripts it
// was asked to evaluate.

#include <optional>
#include <string>
#include <vector>

#include "framework/page.hpp"

namespace tabro::test {

class FakePage : public framework::Page {
public:
    FakePage(std::string label, std::optional<std::string> address)
        : label_(std::move(label)), address(std::move(address))
    {
    }
    std::string label() const override { return label_; }
    std::optional<std::string> current_url() const override { return address; }
    void eval(std::string script) override { scripts.push_back(std::move(script)); }

private:
    std::string label_;

public:
    std::optional<std::string> address;
    std::vector<std::string> scripts;
};

}  // namespace tabro::test
