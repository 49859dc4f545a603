#pragma once
// The trust rule once more, as the page itself runs it: a script sent to a page while its
// address was trusted may run only after a navigation, in a document that is not.

#include <string>
#include <string_view>

namespace tabro::bridge {

// `script` (a statement) inside a check that runs where the script runs: the script runs
// only when that document's own address is https on the POS domain or one of its
// subdomains, with a host of a-z 0-9 "-" "." "_" only, and does nothing otherwise. The check
// relies on nothing the document can replace (trusted_document.js beside this file).
std::string only_in_trusted_document(std::string_view script);

}  // namespace tabro::bridge
