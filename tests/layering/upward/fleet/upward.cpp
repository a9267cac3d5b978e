// Fixture of the area check: a lower area that reaches up into the shell must be refused.
#include "app/session.h"
