// The sent and received lists of the history tabs.
#include "shell/QuillonM.h"

void TQuillon1::LoadListBoxes() {}
void TQuillon1::LoadVideoListBoxes() {}
void TQuillon1::LoadCalListBoxes() {}
void TQuillon1::LoadContListBoxes() {}
void TQuillon1::LoadPlanner() {}
void TQuillon1::AddtoListBox1() {}
void TQuillon1::AddtoListBox2() {}
