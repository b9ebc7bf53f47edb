; The installer's own sentences for a failure, in the program's five languages (Spanish and
; Portuguese serve both of their NSIS languages), in the words and the form of address the
; program's own texts use.

; The program file could not be replaced: nothing was changed.
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_ENGLISH} "Noctavo could not be installed: another program is using $INSTDIR\noctavo.exe, or it cannot be written. Nothing was changed; close that program and run the installer again."
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_SPANISH} "No se pudo instalar Noctavo: otro programa está usando $INSTDIR\noctavo.exe, o no se puede escribir. No se ha cambiado nada; cierra ese programa y vuelve a ejecutar el instalador."
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_SPANISHINTERNATIONAL} "No se pudo instalar Noctavo: otro programa está usando $INSTDIR\noctavo.exe, o no se puede escribir. No se ha cambiado nada; cierra ese programa y vuelve a ejecutar el instalador."
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_FRENCH} "Noctavo n’a pas pu être installé : un autre programme utilise $INSTDIR\noctavo.exe, ou il ne peut pas être écrit. Rien n’a été modifié ; fermez ce programme et relancez l’installation."
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_GERMAN} "Noctavo konnte nicht installiert werden: Ein anderes Programm verwendet $INSTDIR\noctavo.exe, oder die Datei kann nicht geschrieben werden. Es wurde nichts geändert. Schließe dieses Programm und starte die Installation erneut."
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_PORTUGUESE} "Não foi possível instalar o Noctavo: outro programa está a usar $INSTDIR\noctavo.exe, ou não é possível escrevê-lo. Nada foi alterado; feche esse programa e execute o instalador novamente."
LangString PROGRAM_NOT_REPLACED_TEXT ${LANG_PORTUGUESEBR} "Não foi possível instalar o Noctavo: outro programa está a usar $INSTDIR\noctavo.exe, ou não é possível escrevê-lo. Nada foi alterado; feche esse programa e execute o instalador novamente."

; The program file could not be removed: nothing was removed, the entry stays.
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_ENGLISH} "Noctavo could not be uninstalled: another program is using $INSTDIR\noctavo.exe. Nothing was removed; close that program and uninstall Noctavo again."
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_SPANISH} "No se pudo desinstalar Noctavo: otro programa está usando $INSTDIR\noctavo.exe. No se ha eliminado nada; cierra ese programa y vuelve a desinstalar Noctavo."
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_SPANISHINTERNATIONAL} "No se pudo desinstalar Noctavo: otro programa está usando $INSTDIR\noctavo.exe. No se ha eliminado nada; cierra ese programa y vuelve a desinstalar Noctavo."
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_FRENCH} "Noctavo n’a pas pu être désinstallé : un autre programme utilise $INSTDIR\noctavo.exe. Rien n’a été supprimé ; fermez ce programme et désinstallez à nouveau Noctavo."
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_GERMAN} "Noctavo konnte nicht deinstalliert werden: Ein anderes Programm verwendet $INSTDIR\noctavo.exe. Es wurde nichts entfernt. Schließe dieses Programm und deinstalliere Noctavo erneut."
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_PORTUGUESE} "Não foi possível desinstalar o Noctavo: outro programa está a usar $INSTDIR\noctavo.exe. Nada foi removido; feche esse programa e desinstale o Noctavo novamente."
LangString PROGRAM_NOT_REMOVED_TEXT ${LANG_PORTUGUESEBR} "Não foi possível desinstalar o Noctavo: outro programa está a usar $INSTDIR\noctavo.exe. Nada foi removido; feche esse programa e desinstale o Noctavo novamente."
