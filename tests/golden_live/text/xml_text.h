#pragma once

#include <string>
#include <string_view>

namespace golden_live {

/// Bytes as XML 1.0 character data between tags: `&`, `<` and `>` as
/// entities, CR as `&#13;` so that a parser keeps it. What XML 1.0 cannot
/// hold is written visibly in the escapes of failure reports, never dropped:
/// NUL as `\0`, other C0 controls and U+FFFE, U+FFFF as `\u{1b}`, `\u{fffe}`,
/// and each ill-formed UTF-8 byte (a lone surrogate among them) as `\xNN`.
std::string xml_text(std::string_view bytes);

/// The same for an attribute value in double quotes: `"` as `&quot;`, and
/// tab and LF as character references too, which attribute-value
/// normalisation would otherwise turn into spaces.
std::string xml_attribute(std::string_view bytes);

}  // namespace golden_live
