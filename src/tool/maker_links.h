#pragma once
// The maker's web site and e-mail address. They are build settings (SORVEX_MAKER_WEB,
// SORVEX_MAKER_MAIL), empty by default; an empty address hides every link to it.
#include <string>

struct MakerLinks {
  std::string web;   // e.g. "https://www.example.com/"
  std::string mail;  // e.g. "support@example.com"
};

MakerLinks built_in_maker_links();

// The product page on the maker's web site, opened on Exit.
std::string product_page_address(const std::string& web);

// "mailto:" and the address; empty for an empty address.
std::string mail_link(const std::string& mail);
