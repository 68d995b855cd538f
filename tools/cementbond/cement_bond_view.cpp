// The cement-bond view is the waveform view with the cement-bond table; its
// meta-object is built here.
#include "tools/cementbond/cement_bond_view.h"
