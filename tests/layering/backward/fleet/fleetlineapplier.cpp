// The line applier calling back into the model that owns it: an arrow back up inside the area.
#include "fleet/fleetlineapplier.h"

#include "fleet/fleetmodel.h"
