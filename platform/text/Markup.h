#pragma once
// Text for a place that reads markup (a desktop notification's body): the
// bytes that markup gives a meaning become the entities that stand for them.
#include <string>
#include <string_view>

// "&", "<" and ">" as "&amp;", "&lt;" and "&gt;"; every other byte as it is
// (so Windows-1250 text stays Windows-1250 text).
namespace platform {

std::string EscapeMarkup(std::string_view Text);

}  // namespace platform
