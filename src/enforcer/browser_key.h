// The browsers the enforcer watches, in its order.
#pragma once

#include <string_view>

namespace zorv::enforcer {

enum class BrowserKey { Firefox, Chrome, Brave, Edge, Safari };

}  // namespace zorv::enforcer
