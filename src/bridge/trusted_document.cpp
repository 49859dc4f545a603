/*
 * Builds the page-side guard around a script from a template compiled into the program. The POS
 * domain is written into the template as a JSON string, and the text is split at the delivery mark
 * into the parts before and after the script. Both halves are built once, on first use, and reused
 * for every call.
 */
#include "bridge/trusted_document.hpp"

#include <nlohmann/json.hpp>

#include "config/builtin.hpp"

namespace tabro::bridge {
namespace {

constexpr std::string_view raw_template =
#include "bridge/trusted_document_template.inc"
    ;

constexpr std::string_view domain_literal = "\"@TABRO_POS_DOMAIN@\"";
constexpr std::string_view delivery_mark = "__TB_DELIVERY__";

// The template with the POS domain filled in, cut where the guarded script goes.
struct Halves {
    std::string before, after;
};

Halves fill_template()
{
    std::string text(raw_template);
    // The JSON dump quotes and escapes the domain, so it replaces the quoted placeholder as a
    // string literal.
    text.replace(text.find(domain_literal), domain_literal.size(), nlohmann::json(std::string(config::pos_domain)).dump());
    const auto mark = text.find(delivery_mark);
    return {text.substr(0, mark), text.substr(mark + delivery_mark.size())};
}

}  // namespace

std::string only_in_trusted_document(std::string_view script)
{
    // A function-local static, so the template is filled once, even with concurrent first callers.
    static const Halves halves = fill_template();
    std::string guarded;
    guarded.reserve(halves.before.size() + script.size() + halves.after.size());
    guarded.append(halves.before).append(script).append(halves.after);
    return guarded;
}

}  // namespace tabro::bridge
