// Sizes and places of the detail panels that follow the window's size.
#include "shell/QuillonM.h"

void TQuillon1::ArrangeDetailPanels() {}
void TQuillon1::ArrangeContactPanels() {}
