#include "platform/system/data_folder.h"

namespace sg {

// The page's program folder, which the web host keeps in the browser's
// storage (IndexedDB): the only folder of the page's that outlives it.
std::string PlayerDataFolder() { return "/game"; }

}  // namespace sg
