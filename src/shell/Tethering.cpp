// Exchange of the preview picture with other copies of Quillon on the local network.
#include "shell/QuillonM.h"

void TQuillon1::StartTethering() {}
void TQuillon1::RediscoverManagers() {}
