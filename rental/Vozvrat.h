// The return of one cassette over the counter: the code asked for in a prompt, the return
// journalled, the cassette put back on the shelf, then the deposit settled or the member's
// debt reported.
#pragma once

#include "shop/services.h"
#include "shop/shop_day.h"

class QWidget;

namespace rental {

// The work of "Возврат" (F6). Boxes are shown over `parent`.
void returnCassette(const shop::Services& services, shop::ShopDay& day, QWidget* parent);

}  // namespace rental
