/*
 * Turns the two build-setting addresses into a product page address and a mailto link.
 */
#include "tool/maker_links.h"

MakerLinks built_in_maker_links() { return {SORVEX_MAKER_WEB, SORVEX_MAKER_MAIL}; }

std::string product_page_address(const std::string& web) {
  const std::string page = "index.asp?p_id=303&ver=250";
  return web.ends_with('/') ? web + page : web + "/" + page;
}

std::string mail_link(const std::string& mail) {
  // An address that already starts with "mailto:" is returned unchanged, so the prefix is never
  // doubled.
  if (mail.empty() || mail.starts_with("mailto:")) return mail;
  return "mailto:" + mail;
}
