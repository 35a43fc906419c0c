#include "ParameterRanges.h"

// The ranges are plain member initialisers; this unit keeps the header self-contained.
