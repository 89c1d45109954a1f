#include "expand/expand.h"

namespace qm::expand {

// Placeholder until struct expansion lands.
Result<TokenStream> impl_struct(const DeriveInput&, const Fields&) { return TokenStream(); }

}  // namespace qm::expand
