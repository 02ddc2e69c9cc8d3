/* A Windows tool for kt53-run's Wine test that needs a DLL of its own beside it (dll_lib.c):
   it answers the host's file beside its executable with the DLL's comment, or with "acp"
   as its first argument with the ANSI code page it runs in; with "enter" it first waits
   for a line on its standard input, as a console tool that asks for Enter does; with
   "spawn" it leaves a copy of itself running ("sleep": it never ends), detached; with "cwd"
   it answers JWC_TEMP.TXT in its current folder, the mistake kt53-run must catch. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

__declspec(dllimport) const char* dll_lib_answer(void);

int wmain(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 9;
  wchar_t* slash = wcsrchr(path, L'\\');
  wcscpy(slash != NULL ? slash + 1 : path, L"JWC_TEMP.TXT");
  if (argc > 1 && wcscmp(argv[1], L"sleep") == 0) {
    Sleep(INFINITE);
  }
  if (argc > 1 && wcscmp(argv[1], L"spawn") == 0) {
    wchar_t self[MAX_PATH + 16], line[MAX_PATH + 32];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    swprintf(line, MAX_PATH + 32, L"\"%ls\" sleep", self);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    /* Breaking away from the job is refused; a detached child is the next best escape. */
    if (!CreateProcessW(self, line, NULL, NULL, FALSE, CREATE_BREAKAWAY_FROM_JOB | DETACHED_PROCESS,
                        NULL, NULL, &si, &pi) &&
        !CreateProcessW(self, line, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &si, &pi)) {
      return 5;
    }
  }
  if (argc > 1 && wcscmp(argv[1], L"enter") == 0) {
    char line[80];
    if (fgets(line, sizeof line, stdin) != NULL) return 6; /* only the null device is right */
  }
  FILE* f = _wfopen(argc > 1 && wcscmp(argv[1], L"cwd") == 0 ? L"JWC_TEMP.TXT" : path, L"wb");
  if (f == NULL) return 8;
  if (argc > 1 && wcscmp(argv[1], L"acp") == 0) {
    fprintf(f, "h#acp %u\r\n", GetACP());
  } else {
    fputs(dll_lib_answer(), f);
  }
  return fclose(f) == 0 ? 0 : 7;
}
