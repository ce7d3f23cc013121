// The mail accounts and the address book of the mail panel.
#include "shell/QuillonM.h"

void TQuillon1::InitPasswordTables() {}
void TQuillon1::OpenMailAccounts() {}
void TQuillon1::OpenAddressBook() {}
