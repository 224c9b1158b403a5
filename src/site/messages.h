#pragma once
// Messages to owners: the phone number in international form and the one address each channel
// opens (WhatsApp in the browser, the system's SMS and mail programs). The page sends the phone as
// the register holds it and the text; the address is built here and nowhere else.
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "site/links.h"

namespace site {

// The subject of a reminder by mail.
inline constexpr std::string_view messageSubject = "תזכורת לבדיקת תפילין ומזוזות";

// The longest address opened: the command line of the system's opener must hold it (32,767
// characters on Windows, with the program's own name).
inline constexpr std::size_t maxMessageAddress = 30000;

// The phone in international form, digits only, or empty when it is no usable number:
// 05X-XXX-XXXX and 0X land lines (02/03/04/08/09, 07X) become 972 and the number without its 0;
// a number that starts with + or 00 keeps its country code without them (a "(0)" after it, or a
// 0 after 972, is dropped); another number with a leading 0 is none; anything else is its digits. Fewer than 8
// or more than 15 digits is no number.
std::string phoneNumber(std::string_view phone);

// The address of a reminder: `channel` is "whatsapp", "sms" or "mail".
tolvik::Result<std::string> messageAddress(std::string_view channel, std::string_view phone, std::string_view text);

}  // namespace site
