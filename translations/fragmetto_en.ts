<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pl_PL">
<context>
    <name>ProgramInfo</name>
    <message>
        <source>Zespół Fragmetto</source>
        <translation>The Fragmetto team</translation>
    </message>
    <message>
        <source>Program darmowy, bez żadnej gwarancji.</source>
        <translation>A free program, without any warranty.</translation>
    </message>
</context>
<context>
    <name>QtPlatform</name>
    <message>
        <source>Wszystkie pliki (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Tak</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nie</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Informacja</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Ilość plików : %1  Łączny rozmiar : %2</source>
        <translation>Files: %1, total size: %2</translation>
    </message>
    <message>
        <source>Błąd</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Brak miejsca dla plików</source>
        <translation>Not enough space for the files</translation>
    </message>
    <message>
        <source>Przerwij</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Podziel plik</source>
        <translation>Split file</translation>
    </message>
    <message>
        <source>Połącz pliki</source>
        <translation>Join files</translation>
    </message>
    <message>
        <source>Rozmiar : %1 (%2 B)</source>
        <translation>Size: %1 (%2 B)</translation>
    </message>
    <message>
        <source>Wybierz katalog</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>Dzielenie plików</source>
        <translation>Splitting files</translation>
    </message>
    <message>
        <source>Łączenie plików</source>
        <translation>Joining files</translation>
    </message>
    <message>
        <source>o programie</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>Ustawienia programu</source>
        <translation>Program settings</translation>
    </message>
    <message>
        <source>Postęp</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Plik do podzielenia :</source>
        <translation>File to split:</translation>
    </message>
    <message>
        <source>Plik do podzielenia</source>
        <translation>File to split</translation>
    </message>
    <message>
        <source>Wybierz</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Wybierz plik do podzielenia</source>
        <translation>Choose the file to split</translation>
    </message>
    <message>
        <source>Ikona pliku</source>
        <translation>File icon</translation>
    </message>
    <message>
        <source>Rozmiar : 0,00 B</source>
        <extracomment>The size line before a file is chosen; the size has two decimals after the decimal separator.</extracomment>
        <translation>Size: 0.00 B</translation>
    </message>
    <message>
        <source>Plik podzielić według : </source>
        <translation>Split the file by:</translation>
    </message>
    <message>
        <source>Ilości :</source>
        <translation>Count:</translation>
    </message>
    <message>
        <source>Rozmiaru : </source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Ilość części</source>
        <translation>Number of parts</translation>
    </message>
    <message>
        <source>Rozmiar części</source>
        <translation>Part size</translation>
    </message>
    <message>
        <source>Jednostka</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Jednostka rozmiaru części</source>
        <translation>Unit of the part size</translation>
    </message>
    <message>
        <source>Informacje : </source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>Ilość plików :</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>po :</source>
        <extracomment>Between the number of parts and the size of each: &quot;4 parts of 1024 B each&quot;. The size follows closely: a short word only.</extracomment>
        <translation>size:</translation>
    </message>
    <message>
        <source>0,00 B</source>
        <extracomment>The size of a part before a file is chosen, with the decimal separator.</extracomment>
        <translation>0.00 B</translation>
    </message>
    <message>
        <source>Katalog wyjściowy :</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>Katalog wyjściowy</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>Wybierz katalog wyjściowy</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>Lista plików do połączenia : </source>
        <translation>Files to join:</translation>
    </message>
    <message>
        <source>Lista plików do połączenia</source>
        <translation>Files to join</translation>
    </message>
    <message>
        <source>Nazwa pliku wyjściowego : </source>
        <translation>Output file name:</translation>
    </message>
    <message>
        <source>Nazwa pliku wyjściowego</source>
        <translation>Output file name</translation>
    </message>
    <message>
        <source>Wybierz inną nazwę wynikowego pliku</source>
        <translation>Choose another name for the output file</translation>
    </message>
    <message>
        <source>Dodaj pliki do listy</source>
        <translation>Add files to the list</translation>
    </message>
    <message>
        <source>Usuń wybrany plik z listy</source>
        <translation>Remove the selected files from the list</translation>
    </message>
    <message>
        <source>Przesuń plik na liście o pozycję w górę</source>
        <translation>Move the selected files one place up the list</translation>
    </message>
    <message>
        <source>Przesuń plik na liście o pozycję w dół</source>
        <translation>Move the selected files one place down the list</translation>
    </message>
    <message>
        <source>Sortuj pliki z listy</source>
        <translation>Sort the files on the list</translation>
    </message>
    <message>
        <source>Wyczyść listę plików</source>
        <translation>Clear the list of files</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Ustawienia programu</source>
        <translation>Program settings</translation>
    </message>
    <message>
        <source>Przypisz do programu pliki *.001</source>
        <translation>Associate *.001 files with the program</translation>
    </message>
    <message>
        <source>Sprawdź na stronie nową wersję</source>
        <translation>Check the website for a new version</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>o programie</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>Autor programu :</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Napisz do autora: %1</source>
        <translation>Write to the author: %1</translation>
    </message>
    <message>
        <source>Opis programu :</source>
        <translation>More about the program:</translation>
    </message>
    <message>
        <source>Strona programu: %1</source>
        <translation>Home page of the program: %1</translation>
    </message>
</context>
<context>
    <name>TUpDown</name>
    <message>
        <source>Więcej</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Mniej</source>
        <translation>Less</translation>
    </message>
</context>
</TS>
