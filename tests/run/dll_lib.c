/* The DLL that dll_tool.exe loads from its own folder. */
__declspec(dllexport) const char* dll_lib_answer(void) { return "h#from the DLL\r\n"; }
