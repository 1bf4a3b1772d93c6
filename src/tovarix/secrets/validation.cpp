// Validation of a credential request. Apart from the rest of the vocabulary because it needs
// ICU's White_Space property, which the Windows build does without.
#include "tovarix/secrets/secrets.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>

namespace tovarix::secrets {
namespace {

// Trimming White_Space from both ends leaves nothing exactly when every character is
// White_Space, which is all that validation asks of a trim. A byte that is not valid UTF-8
// decodes to a negative value and counts as not white space.
bool is_blank(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace

Result<void, ValidationError> CredentialConfig::validate() const {
  // Trimming serves only these emptiness tests: the prefix test and every later use of the
  // reference see the text exactly as the caller gave it.
  if (is_blank(secret_ref)) {
    return fail(ValidationError{"secret_ref", "secret_ref is required"});
  }
  if (!secret_ref_has_prefix(secret_ref)) {
    return fail(ValidationError{"secret_ref", "secret_ref must start with wincred: or encfile:"});
  }
  if (!client_id_optional && is_blank(client_id ? std::string_view(*client_id) : std::string_view())) {
    return fail(ValidationError{"client_id", "github oauth client_id is required"});
  }
  return {};
}

}  // namespace tovarix::secrets
