// Put around each delivery into a page. The program checked the page's address before it sent
// the delivery, but a navigation may have committed since, and the delivery must not run in
// the document that replaced the trusted one. That document may have replaced any prototype
// method or global, so the check reads only what a page cannot replace (window and its
// location) and uses nothing but operators, .length and in-range indexing of plain strings.
// The host must be the POS domain or one of its subdomains and hold only a-z 0-9 "-" "." "_".
(function () {
  var address = window.location;
  var host = address.hostname;
  var domain = "@TABRO_POS_DOMAIN@";
  var start = host.length - domain.length;
  var i;
  var c;
  if (address.protocol !== 'https:') {
    return;
  }
  if (start < 0 || (start > 0 && (start < 2 || host[start - 1] !== '.'))) {
    return;
  }
  for (i = 0; i < domain.length; i++) {
    if (host[start + i] !== domain[i]) {
      return;
    }
  }
  for (i = 0; i < host.length; i++) {
    c = host[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c === '-' || c === '.' || c === '_')) {
      return;
    }
  }
  __TB_DELIVERY__;
})();
