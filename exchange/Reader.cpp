// Placeholder until the line reader lands.
#include "exchange/JwwGaibu.h"

void TJGdata::ReadTempLine(std::u16string_view) {}
