// The tool windows of the records sections as the data module's commands
// open them: "Encrypt Files..." and "Decrypt Files..." show one window each,
// made once and hidden on close; "Password Generator" makes its window when
// none is open, and the window frees itself when it closes.
#pragma once

class TForm;

// The windows open now (nullptr when not made, or the generator closed).
TForm* EncryptFilesWindow();
TForm* DecryptFilesWindow();
TForm* PasswordGeneratorWindow();
// Registers the three makers with the data module; the program links this
// library whole, so that this runs as it starts. Tests call it.
void RegisterRecordToolWindows();
