#include "expand/expand.h"

namespace qm::expand {

// Placeholder until enum expansion lands.
Result<TokenStream> impl_enum(const DeriveInput&, const Punctuated<Variant>&) { return TokenStream(); }

}  // namespace qm::expand
