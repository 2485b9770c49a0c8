<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Application</name>
    <message>
        <source>Join screenshots</source>
        <translation>Bildschirmfotos zusammenfügen</translation>
    </message>
    <message>
        <source>Pictures (%1)</source>
        <translation>Bilder (%1)</translation>
    </message>
    <message>
        <source>open takes a picture file.</source>
        <translation>open erwartet eine Bilddatei.</translation>
    </message>
    <message>
        <source>Not a request for the running Vimbrel.</source>
        <translation>Keine Anfrage an das laufende Vimbrel.</translation>
    </message>
</context>
<context>
    <name>AreaPickerView</name>
    <message>
        <source>Drag to choose an area. Press %1 to cancel.</source>
        <extracomment>%1 is the key that cancels: Esc</extracomment>
        <translation>Ziehen Sie, um einen Bereich zu wählen. Mit %1 brechen Sie ab.</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>%1 could not be removed.</source>
        <translation>%1 konnte nicht entfernt werden.</translation>
    </message>
    <message>
        <source>The folder %1 could not be made.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>BottomBar</name>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Remove crop</source>
        <translation>Zuschnitt entfernen</translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Back to the previous picture</source>
        <translation>Zurück zum vorigen Bild</translation>
    </message>
    <message>
        <source>Bring back the marked-up picture that the last capture or opened picture replaced</source>
        <translation>Das markierte Bild zurückholen, das die letzte Aufnahme oder das zuletzt geöffnete Bild ersetzt hat</translation>
    </message>
    <message>
        <source>Recent captures</source>
        <translation>Letzte Aufnahmen</translation>
    </message>
    <message>
        <source>Pin on top</source>
        <translation>Anheften</translation>
    </message>
    <message>
        <source>Keep the picture floating above every window while you work</source>
        <translation>Das Bild beim Arbeiten über allen Fenstern schweben lassen</translation>
    </message>
    <message>
        <source>Copy text</source>
        <translation>Text kopieren</translation>
    </message>
    <message>
        <source>Copy picture</source>
        <translation>Bild kopieren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save as…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
</context>
<context>
    <name>CaptureError</name>
    <message>
        <source>No screen was found to capture.</source>
        <translation>Es wurde kein Bildschirm zum Aufnehmen gefunden.</translation>
    </message>
    <message>
        <source>No window was found in front to capture.</source>
        <translation>Es wurde kein vorderes Fenster zum Aufnehmen gefunden.</translation>
    </message>
    <message>
        <source>Vimbrel was not allowed to take a screenshot. You can allow it in your desktop&apos;s privacy settings.</source>
        <translation>Vimbrel durfte kein Bildschirmfoto aufnehmen. Sie können es in den Datenschutzeinstellungen Ihrer Arbeitsumgebung erlauben.</translation>
    </message>
</context>
<context>
    <name>CaptureFlow</name>
    <message>
        <source>This capture could not be kept in Recent captures: %1</source>
        <translation>Diese Aufnahme konnte nicht in den letzten Aufnahmen behalten werden: %1</translation>
    </message>
    <message>
        <source>the captures before it are still being written.</source>
        <translation>die Aufnahmen davor werden noch geschrieben.</translation>
    </message>
    <message>
        <source>The capture is on the clipboard and in the editor.</source>
        <translation>Die Aufnahme ist in der Zwischenablage und im Editor.</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Vimbrel was not allowed to take a screenshot</source>
        <translation>Vimbrel durfte kein Bildschirmfoto aufnehmen</translation>
    </message>
    <message>
        <source>You can allow it in your desktop&apos;s privacy settings.</source>
        <translation>Sie können es in den Datenschutzeinstellungen Ihrer Arbeitsumgebung erlauben.</translation>
    </message>
    <message>
        <source>The screenshot could not be taken</source>
        <translation>Das Bildschirmfoto konnte nicht aufgenommen werden</translation>
    </message>
    <message>
        <source>Vimbrel needs Screen Recording</source>
        <translation>Vimbrel braucht die Bildschirmaufnahme</translation>
    </message>
    <message>
        <source>Your desktop did not let Vimbrel see the screen. Check the screen-sharing permission in your desktop&apos;s privacy settings.

Already allowed? Choose Quit and Reopen: Vimbrel sees the screen only after it starts again.</source>
        <translation>Ihre Arbeitsumgebung hat Vimbrel den Bildschirm nicht sehen lassen. Prüfen Sie die Freigabe des Bildschirms in den Datenschutzeinstellungen Ihrer Arbeitsumgebung.

Schon erlaubt? Wählen Sie „Beenden und neu öffnen“: Vimbrel sieht den Bildschirm erst nach einem Neustart.</translation>
    </message>
    <message>
        <source>Quit and Reopen</source>
        <translation>Beenden und neu öffnen</translation>
    </message>
    <message>
        <source>Vimbrel could not reopen itself</source>
        <translation>Vimbrel konnte sich nicht neu öffnen</translation>
    </message>
    <message>
        <source>Please quit it from the tray icon and open it again. (%1)</source>
        <translation>Bitte beenden Sie es über das Symbol im Systembereich und öffnen Sie es erneut. (%1)</translation>
    </message>
</context>
<context>
    <name>CaptureHistory</name>
    <message>
        <source>there is no folder for application data.</source>
        <translation>es gibt keinen Ordner für Programmdaten.</translation>
    </message>
    <message>
        <source>the picture could not be made into a PNG file.</source>
        <translation>aus dem Bild konnte keine PNG-Datei werden.</translation>
    </message>
    <message>
        <source>the file could not be written.</source>
        <translation>die Datei konnte nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>Codec</name>
    <message>
        <source>Not a picture that can be opened</source>
        <translation>Kein Bild, das sich öffnen lässt</translation>
    </message>
    <message>
        <source>The picture is too large to open</source>
        <translation>Das Bild ist zu groß zum Öffnen</translation>
    </message>
    <message>
        <source>The file is cut short</source>
        <translation>Die Datei ist abgeschnitten</translation>
    </message>
    <message>
        <source>The picture is damaged</source>
        <translation>Das Bild ist beschädigt</translation>
    </message>
</context>
<context>
    <name>Commands</name>
    <message>
        <source>ocr takes one picture file.</source>
        <translation>ocr erwartet eine Bilddatei.</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>demo takes --output FILE.</source>
        <translation>demo erwartet --output DATEI.</translation>
    </message>
    <message>
        <source>no picture</source>
        <translation>kein Bild</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>join takes one --output OUT.png.</source>
        <translation>join erwartet ein --output AUS.png.</translation>
    </message>
    <message>
        <source>join takes picture files and --output OUT.png.</source>
        <translation>join erwartet Bilddateien und --output AUS.png.</translation>
    </message>
    <message>
        <source>join needs two or more picture files.</source>
        <translation>join braucht zwei oder mehr Bilddateien.</translation>
    </message>
    <message>
        <source>These pictures could not be joined.</source>
        <translation>Diese Bilder konnten nicht zusammengefügt werden.</translation>
    </message>
    <message>
        <source>Usage:
  vimbrel                          start Vimbrel, or bring its editor forward
  vimbrel capture area|window|screen [--delay 3|5|10]
                                   take a screenshot (for the desktop&apos;s key bindings)
  vimbrel open FILE                open a picture in the editor
  vimbrel editor                   show the editor window
  vimbrel quit                     quit the running Vimbrel
  vimbrel ocr FILE                 print the text read from a picture file
  vimbrel demo --output FILE       write the marked-up demo page as PNG
  vimbrel join FILE... --output OUT.png
                                   join screenshots taken while scrolling into one
  vimbrel --help | --version
</source>
        <translation>Aufruf:
  vimbrel                          Vimbrel starten oder seinen Editor nach vorn holen
  vimbrel capture area|window|screen [--delay 3|5|10]
                                   ein Bildschirmfoto aufnehmen (für die Tastenkürzel
                                   der Arbeitsumgebung)
  vimbrel open DATEI               ein Bild im Editor öffnen
  vimbrel editor                   das Editorfenster zeigen
  vimbrel quit                     das laufende Vimbrel beenden
  vimbrel ocr DATEI                den in einer Bilddatei gelesenen Text ausgeben
  vimbrel demo --output DATEI      die markierte Beispielseite als PNG schreiben
  vimbrel join DATEI... --output AUS.png
                                   beim Scrollen aufgenommene Bildschirmfotos zu
                                   einem Bild zusammenfügen
  vimbrel --help | --version
</translation>
    </message>
    <message>
        <source>capture takes area, window or screen.</source>
        <translation>capture erwartet area, window oder screen.</translation>
    </message>
    <message>
        <source>capture takes --delay 3, 5 or 10 after its kind.</source>
        <translation>capture erwartet nach der Art --delay 3, 5 oder 10.</translation>
    </message>
    <message>
        <source>open takes one or more picture files.</source>
        <translation>open erwartet eine oder mehrere Bilddateien.</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>unbekannter Befehl: %1</translation>
    </message>
    <message>
        <source>Vimbrel is still starting.</source>
        <translation>Vimbrel startet noch.</translation>
    </message>
    <message>
        <source>no session bus; this Vimbrel cannot be reached by later launches.</source>
        <translation>kein Sitzungsbus; dieses Vimbrel ist für spätere Aufrufe nicht erreichbar.</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Its name is not UTF-8, which the editor cannot be sent</source>
        <translation>Ihr Name ist kein UTF-8 und kann dem Editor nicht geschickt werden</translation>
    </message>
    <message>
        <source>%1 is not a picture that can be opened: %2</source>
        <translation>%1 ist kein Bild, das sich öffnen lässt: %2</translation>
    </message>
    <message>
        <source>warning: %1 is cut short; only the part that is there was read.</source>
        <translation>Warnung: %1 ist abgeschnitten; nur der vorhandene Teil wurde gelesen.</translation>
    </message>
</context>
<context>
    <name>CountdownView</name>
    <message>
        <source>Self-timer</source>
        <translation>Selbstauslöser</translation>
    </message>
</context>
<context>
    <name>EditorCanvas</name>
    <message>
        <source>The picture you are marking up</source>
        <translation>Das Bild, das Sie gerade markieren</translation>
    </message>
    <message>
        <source>Drag to draw with the chosen tool</source>
        <translation>Ziehen Sie, um mit dem gewählten Werkzeug zu zeichnen</translation>
    </message>
    <message>
        <source>Text of the mark</source>
        <translation>Text der Markierung</translation>
    </message>
    <message>
        <source>Take a screenshot or open a picture to start.</source>
        <translation>Nehmen Sie ein Bildschirmfoto auf oder öffnen Sie ein Bild, um zu beginnen.</translation>
    </message>
    <message>
        <source>Return ends the typing, Shift+Return starts a new line</source>
        <translation>Eingabe beendet das Tippen, Umschalt+Eingabe beginnt eine neue Zeile</translation>
    </message>
</context>
<context>
    <name>EditorModel</name>
    <message>
        <source>Your marked-up picture is kept: choose Back to the previous picture to return to it.</source>
        <translation>Ihr markiertes Bild bleibt erhalten: Wählen Sie „Zurück zum vorigen Bild“, um dorthin zurückzukehren.</translation>
    </message>
    <message>
        <source>Getting the picture ready...</source>
        <translation>Das Bild wird vorbereitet …</translation>
    </message>
    <message>
        <source>Reading the text (the first time can take up to a minute)...</source>
        <translation>Der Text wird gelesen (beim ersten Mal kann das bis zu einer Minute dauern) …</translation>
    </message>
    <message>
        <source>No text was found in the picture.</source>
        <translation>Im Bild wurde kein Text gefunden.</translation>
    </message>
    <message>
        <source>Picture copied.</source>
        <translation>Bild kopiert.</translation>
    </message>
    <message numerus="yes">
        <source>Copied %n lines of text.</source>
        <translation>
            <numerusform>%n Textzeile kopiert.</numerusform>
            <numerusform>%n Textzeilen kopiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 is cut short: the lower part of the picture is missing.</source>
        <translation>%1 ist abgeschnitten: Der untere Teil des Bildes fehlt.</translation>
    </message>
    <message>
        <source>That picture could not be opened.</source>
        <translation>Dieses Bild konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>That picture could not be opened. %1.</source>
        <translation>Dieses Bild konnte nicht geöffnet werden. %1.</translation>
    </message>
    <message>
        <source>That picture could not be opened. %1: %2.</source>
        <extracomment>%1 the file, %2 why</extracomment>
        <translation>Dieses Bild konnte nicht geöffnet werden. %1: %2.</translation>
    </message>
</context>
<context>
    <name>EditorView</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Select all marks</source>
        <translation>Alle Markierungen auswählen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Drop the draft or the selection</source>
        <translation>Entwurf oder Auswahl verwerfen</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Fit in window</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>Actual size (100 %)</source>
        <translation>Originalgröße (100 %)</translation>
    </message>
    <message>
        <source>The picture could not be prepared for saving.</source>
        <translation>Das Bild konnte nicht zum Speichern vorbereitet werden.</translation>
    </message>
    <message>
        <source>Saved.</source>
        <translation>Gespeichert.</translation>
    </message>
    <message>
        <source>The picture could not be saved (%1).</source>
        <translation>Das Bild konnte nicht gespeichert werden (%1).</translation>
    </message>
    <message>
        <source>Screenshot %1</source>
        <extracomment>The name a saved picture is offered, %1 the date and time</extracomment>
        <translation>Bildschirmfoto %1</translation>
    </message>
    <message>
        <source>dd-MM-yyyy &apos;at&apos; h.mm.ss AP</source>
        <extracomment>The date and time in the name of a saved picture (a QDateTime format)</extracomment>
        <translation>dd.MM.yyyy &apos;um&apos; HH.mm.ss</translation>
    </message>
    <message>
        <source>The dropped picture is too large to open.</source>
        <translation>Das abgelegte Bild ist zu groß zum Öffnen.</translation>
    </message>
    <message>
        <source>The dropped picture could not be read.</source>
        <translation>Das abgelegte Bild konnte nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>EditorWindow</name>
    <message>
        <source>Open a picture</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>Bildschirm</translation>
    </message>
    <message>
        <source>Join screenshots</source>
        <translation>Fotos zusammenfügen</translation>
    </message>
    <message>
        <source>Join several screenshots taken while scrolling into one long picture</source>
        <translation>Mehrere beim Scrollen aufgenommene Bildschirmfotos zu einem langen Bild zusammenfügen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open picture…</source>
        <translation>Bild &amp;öffnen …</translation>
    </message>
    <message>
        <source>&amp;Recent captures…</source>
        <translation>&amp;Letzte Aufnahmen …</translation>
    </message>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
        <source>&amp;Quit Vimbrel</source>
        <translation>Vimbrel &amp;beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Request a feature</source>
        <translation>Funktion vorschlagen</translation>
    </message>
    <message>
        <source>&amp;About Vimbrel</source>
        <translation>&amp;Über Vimbrel</translation>
    </message>
    <message>
        <source>About Vimbrel</source>
        <translation>Über Vimbrel</translation>
    </message>
    <message>
        <source>&lt;b&gt;Vimbrel %1&lt;/b&gt;&lt;p&gt;Screenshots and mark-up for the Linux desktop.&lt;/p&gt;&lt;p&gt;Take a screenshot with Ctrl+Shift+1, 2 or 3, or with &lt;code&gt;vimbrel capture area|window|screen&lt;/code&gt; from a key binding of your desktop.&lt;/p&gt;</source>
        <translation>&lt;b&gt;Vimbrel %1&lt;/b&gt;&lt;p&gt;Bildschirmfotos und Markierungen für den Linux-Desktop.&lt;/p&gt;&lt;p&gt;Nehmen Sie ein Bildschirmfoto mit Strg+Umschalt+1, 2 oder 3 auf, oder mit &lt;code&gt;vimbrel capture area|window|screen&lt;/code&gt; über ein Tastenkürzel Ihrer Arbeitsumgebung.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>FeatureRequest</name>
    <message>
        <source>Request a feature</source>
        <translation>Funktion vorschlagen</translation>
    </message>
    <message>
        <source>No mail program is set up on this desktop. Write to:</source>
        <translation>Auf dieser Arbeitsumgebung ist kein E-Mail-Programm eingerichtet. Schreiben Sie an:</translation>
    </message>
    <message>
        <source>Copy the address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Kopiert</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>Open a picture</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Pictures (%1)</source>
        <translation>Bilder (%1)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>Grabber</name>
    <message>
        <source>This desktop does not take pictures of single windows.</source>
        <translation>Diese Arbeitsumgebung nimmt keine Bilder einzelner Fenster auf.</translation>
    </message>
</context>
<context>
    <name>HistoryView</name>
    <message>
        <source>Recent captures</source>
        <translation>Letzte Aufnahmen</translation>
    </message>
    <message numerus="yes">
        <source>Captures you take appear here (the last %n).</source>
        <translation>
            <numerusform>Ihre Aufnahmen erscheinen hier (die letzte).</numerusform>
            <numerusform>Ihre Aufnahmen erscheinen hier (die letzten %n).</numerusform>
        </translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Delete the recent capture?</source>
        <translation>Die letzte Aufnahme löschen?</translation>
    </message>
    <message>
        <source>Delete all %1 recent captures?</source>
        <translation>Alle %1 letzten Aufnahmen löschen?</translation>
    </message>
    <message>
        <source>They are deleted from the disk; this cannot be undone.</source>
        <translation>Sie werden von der Festplatte gelöscht; das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>JoinFlow</name>
    <message>
        <source>You can join up to %1 screenshots at a time. You chose %2. Please choose %1 or fewer.</source>
        <translation>Sie können bis zu %1 Bildschirmfotos auf einmal zusammenfügen. Sie haben %2 gewählt. Bitte wählen Sie %1 oder weniger.</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be opened.</source>
        <translation>
            <numerusform>%n Datei konnte nicht geöffnet werden.</numerusform>
            <numerusform>%n Dateien konnten nicht geöffnet werden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Zusammenfügen</translation>
    </message>
    <message>
        <source>Choose the screenshots to join. They are joined in the order they were taken, the oldest at the top.</source>
        <translation>Wählen Sie die Bildschirmfotos zum Zusammenfügen. Sie werden in der Reihenfolge der Aufnahme zusammengefügt, das älteste oben.</translation>
    </message>
    <message>
        <source>Too many screenshots</source>
        <translation>Zu viele Bildschirmfotos</translation>
    </message>
    <message numerus="yes">
        <source>Joining %n pictures...</source>
        <translation>
            <numerusform>%n Bild wird zusammengefügt …</numerusform>
            <numerusform>%n Bilder werden zusammengefügt …</numerusform>
        </translation>
    </message>
    <message>
        <source>These pictures could not be joined.</source>
        <translation>Diese Bilder konnten nicht zusammengefügt werden.</translation>
    </message>
</context>
<context>
    <name>OCR</name>
    <message>
        <source>no English language data at %1 (install tesseract-ocr-eng, or set TESSDATA_PREFIX to the folder holding %2)</source>
        <translation>keine englischen Sprachdaten unter %1 (installieren Sie tesseract-ocr-eng oder setzen Sie TESSDATA_PREFIX auf den Ordner mit %2)</translation>
    </message>
    <message>
        <source>Tesseract could not load the language data in %1</source>
        <translation>Tesseract konnte die Sprachdaten in %1 nicht laden</translation>
    </message>
    <message>
        <source>Tesseract could not start: %1</source>
        <translation>Tesseract konnte nicht starten: %1</translation>
    </message>
    <message>
        <source>text recognition is unavailable: %1</source>
        <translation>Texterkennung ist nicht verfügbar: %1</translation>
    </message>
</context>
<context>
    <name>Pasted</name>
    <message>
        <source>There is no picture on the clipboard to paste.</source>
        <translation>In der Zwischenablage ist kein Bild zum Einfügen.</translation>
    </message>
    <message>
        <source>The picture on the clipboard is too large to paste (%1 × %2 pixels).</source>
        <translation>Das Bild in der Zwischenablage ist zu groß zum Einfügen (%1 × %2 Pixel).</translation>
    </message>
    <message>
        <source>The picture on the clipboard could not be read.</source>
        <translation>Das Bild in der Zwischenablage konnte nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>PictureFile</name>
    <message>
        <source>Not a regular file</source>
        <translation>Keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Larger than %1 MB</source>
        <translation>Größer als %1 MB</translation>
    </message>
    <message>
        <source>The file is empty</source>
        <translation>Die Datei ist leer</translation>
    </message>
    <message>
        <source>Not a picture file</source>
        <translation>Keine Bilddatei</translation>
    </message>
    <message>
        <source>The picture is too large to open</source>
        <translation>Das Bild ist zu groß zum Öffnen</translation>
    </message>
</context>
<context>
    <name>PinnedPanel</name>
    <message>
        <source>Pinned screenshot</source>
        <translation>Angeheftetes Bildschirmfoto</translation>
    </message>
</context>
<context>
    <name>PortalGrabber</name>
    <message>
        <source>The desktop&apos;s screenshot could not be read (%1).</source>
        <translation>Das Bildschirmfoto der Arbeitsumgebung konnte nicht gelesen werden (%1).</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>die Datei ist zu groß</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>it is not a file</source>
        <translation>es ist keine Datei</translation>
    </message>
    <message>
        <source>The desktop could not take the screenshot.</source>
        <translation>Die Arbeitsumgebung konnte das Bildschirmfoto nicht aufnehmen.</translation>
    </message>
    <message>
        <source>The desktop did not answer the request for a screenshot.</source>
        <translation>Die Arbeitsumgebung hat auf die Anfrage nach einem Bildschirmfoto nicht geantwortet.</translation>
    </message>
    <message>
        <source>The desktop&apos;s screenshot service did not take the request (%1).</source>
        <translation>Der Bildschirmfoto-Dienst der Arbeitsumgebung hat die Anfrage nicht angenommen (%1).</translation>
    </message>
    <message>
        <source>The desktop gave no screenshot file.</source>
        <translation>Die Arbeitsumgebung hat keine Bildschirmfoto-Datei geliefert.</translation>
    </message>
    <message>
        <source>Vimbrel was not allowed to take a screenshot. You can allow it in your desktop&apos;s privacy settings.</source>
        <translation>Vimbrel durfte kein Bildschirmfoto aufnehmen. Sie können es in den Datenschutzeinstellungen Ihrer Arbeitsumgebung erlauben.</translation>
    </message>
    <message>
        <source>This desktop offers no screenshot portal (org.freedesktop.portal.Screenshot through xdg-desktop-portal).</source>
        <translation>Diese Arbeitsumgebung bietet kein Bildschirmfoto-Portal (org.freedesktop.portal.Screenshot über xdg-desktop-portal).</translation>
    </message>
    <message>
        <source>The screen is not in the desktop&apos;s screenshot.</source>
        <translation>Der Bildschirm ist nicht im Bildschirmfoto der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>Another screenshot is still being taken.</source>
        <translation>Ein anderes Bildschirmfoto wird noch aufgenommen.</translation>
    </message>
</context>
<context>
    <name>PortalHotKeys</name>
    <message>
        <source>Vimbrel shortcut %1</source>
        <translation>Vimbrel-Tastenkürzel %1</translation>
    </message>
</context>
<context>
    <name>Remote::Server</name>
    <message>
        <source>Vimbrel is not ready.</source>
        <translation>Vimbrel ist noch nicht bereit.</translation>
    </message>
    <message>
        <source>the running Vimbrel did not answer: %1</source>
        <translation>das laufende Vimbrel hat nicht geantwortet: %1</translation>
    </message>
    <message>
        <source>Not a request for the running Vimbrel.</source>
        <translation>Keine Anfrage an das laufende Vimbrel.</translation>
    </message>
</context>
<context>
    <name>SettingsPanel</name>
    <message>
        <source>Request a feature</source>
        <translation>Funktion vorschlagen</translation>
    </message>
    <message>
        <source>Start Vimbrel when I log in</source>
        <translation>Vimbrel bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Shortcuts (any app)</source>
        <translation>Tastenkürzel (in jeder App)</translation>
    </message>
    <message>
        <source>Another app is using a shortcut marked above, so it does not reach Vimbrel. Quit that app and reopen Vimbrel, or use the tray icon.</source>
        <translation>Eine andere App verwendet ein oben markiertes Tastenkürzel, daher erreicht es Vimbrel nicht. Beenden Sie diese App und öffnen Sie Vimbrel erneut, oder verwenden Sie das Symbol im Systembereich.</translation>
    </message>
    <message>
        <source>This desktop does not let apps have shortcuts of their own, so the keys above do not reach Vimbrel. Bind the commands below to keys in your desktop&apos;s keyboard settings.</source>
        <translation>Diese Arbeitsumgebung erlaubt Apps keine eigenen Tastenkürzel, daher erreichen die obigen Tasten Vimbrel nicht. Legen Sie die folgenden Befehle in den Tastatureinstellungen Ihrer Arbeitsumgebung auf Tasten.</translation>
    </message>
    <message>
        <source>To bind other keys in your desktop&apos;s keyboard settings, use these commands:</source>
        <translation>Um in den Tastatureinstellungen Ihrer Arbeitsumgebung andere Tasten zu belegen, verwenden Sie diese Befehle:</translation>
    </message>
    <message>
        <source>%1: %2 (not offered by this desktop)</source>
        <extracomment>%1 the keys (&quot;Control-Shift-1&quot;), %2 what they do (&quot;capture an area&quot;)</extracomment>
        <translation>%1: %2 (von dieser Arbeitsumgebung nicht angeboten)</translation>
    </message>
    <message>
        <source>%1: %2 (used by another app)</source>
        <translation>%1: %2 (von einer anderen App verwendet)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Remember tool, colour, size, format and background</source>
        <translation>Werkzeug, Farbe, Größe, Format, Hintergrund merken</translation>
    </message>
</context>
<context>
    <name>Shortcuts</name>
    <message>
        <source>Capture an area of the screen</source>
        <translation>Einen Bereich des Bildschirms aufnehmen</translation>
    </message>
    <message>
        <source>Capture the window in front</source>
        <translation>Das vordere Fenster aufnehmen</translation>
    </message>
    <message>
        <source>Capture the whole screen</source>
        <translation>Den ganzen Bildschirm aufnehmen</translation>
    </message>
    <message>
        <source>Control-Shift-%1</source>
        <extracomment>The keys of a shortcut written out, %1 the key: &quot;Control-Shift-1&quot;</extracomment>
        <translation>Strg-Umschalt-%1</translation>
    </message>
    <message>
        <source>Capture an area</source>
        <translation>Bereich aufnehmen</translation>
    </message>
    <message>
        <source>capture an area</source>
        <translation>einen Bereich aufnehmen</translation>
    </message>
    <message>
        <source>Capture the front window</source>
        <translation>Vorderes Fenster aufnehmen</translation>
    </message>
    <message>
        <source>capture the front window</source>
        <translation>das vordere Fenster aufnehmen</translation>
    </message>
    <message>
        <source>capture the whole screen</source>
        <translation>den ganzen Bildschirm aufnehmen</translation>
    </message>
</context>
<context>
    <name>SizeStepper</name>
    <message>
        <source>Size %1</source>
        <translation>Größe %1</translation>
    </message>
</context>
<context>
    <name>Stitch</name>
    <message>
        <source>Choose two or more screenshots to join them.</source>
        <translation>Wählen Sie zwei oder mehr Bildschirmfotos, um sie zusammenzufügen.</translation>
    </message>
    <message numerus="yes">
        <source>Joined %n screenshots.</source>
        <translation>
            <numerusform>%n Bildschirmfoto zusammengefügt.</numerusform>
            <numerusform>%n Bildschirmfotos zusammengefügt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 screenshots did not overlap the one before, so they were placed one under another.</source>
        <translation>
            <numerusform>%n von %1 Bildschirmfotos überlappte nicht mit dem vorigen und wurde daher darunter gesetzt.</numerusform>
            <numerusform>%n von %1 Bildschirmfotos überlappten nicht mit dem jeweils vorigen und wurden daher untereinander gesetzt.</numerusform>
        </translation>
    </message>
    <message>
        <source>The long picture was made smaller to keep it within the size limit.</source>
        <translation>Das lange Bild wurde verkleinert, um innerhalb der Größengrenze zu bleiben.</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots were the same as the one before, so they were left out.</source>
        <translation>
            <numerusform>%n Bildschirmfoto glich dem vorigen und wurde daher weggelassen.</numerusform>
            <numerusform>%n Bildschirmfotos glichen dem jeweils vorigen und wurden daher weggelassen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Support</name>
    <message>
        <source>Vimbrel: a feature I would like</source>
        <translation>Vimbrel: eine Funktion, die ich mir wünsche</translation>
    </message>
    <message>
        <source>What I would like Vimbrel to do:



(Vimbrel %1, Linux)</source>
        <translation>Was Vimbrel für mich tun sollte:



(Vimbrel %1, Linux)</translation>
    </message>
</context>
<context>
    <name>SystemDesktop</name>
    <message>
        <source>no desktop to show on (DISPLAY is not set).</source>
        <translation>keine Arbeitsumgebung zum Anzeigen (DISPLAY ist nicht gesetzt).</translation>
    </message>
    <message>
        <source>cannot reach the desktop on display %1.</source>
        <translation>die Arbeitsumgebung auf Anzeige %1 ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>%1 konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>Thumbnail</name>
    <message>
        <source>Click to edit. Copied.</source>
        <translation>Zum Bearbeiten klicken. Kopiert.</translation>
    </message>
    <message>
        <source>Screenshot copied. Open it in the editor</source>
        <translation>Bildschirmfoto kopiert. Im Editor öffnen</translation>
    </message>
    <message>
        <source>Click to edit.</source>
        <translation>Zum Bearbeiten klicken.</translation>
    </message>
    <message>
        <source>Screenshot taken. Open it in the editor</source>
        <translation>Bildschirmfoto aufgenommen. Im Editor öffnen</translation>
    </message>
</context>
<context>
    <name>ToolRow</name>
    <message>
        <source>Arrow</source>
        <translation>Pfeil</translation>
    </message>
    <message>
        <source>Box</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linie</translation>
    </message>
    <message>
        <source>Pen</source>
        <translation>Stift</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Marker</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Pixelate</source>
        <translation>Verpixeln</translation>
    </message>
    <message>
        <source>Redact</source>
        <translation>Schwärzen</translation>
    </message>
    <message>
        <source>Spotlight</source>
        <translation>Spotlight</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschneiden</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Klein</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Groß</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Eckig</translation>
    </message>
    <message>
        <source>Rounded</source>
        <translation>Abgerundet</translation>
    </message>
    <message>
        <source>Very rounded</source>
        <translation>Stark abgerundet</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Select, move and resize marks (%1)</source>
        <translation>Markierungen auswählen, verschieben und in der Größe ändern (%1)</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Put the picture on a coloured background with padding, rounded corners and a shadow when you copy, save or share it</source>
        <translation>Das Bild beim Kopieren, Speichern oder Teilen auf einen farbigen Hintergrund mit Rand, abgerundeten Ecken und Schatten setzen</translation>
    </message>
    <message>
        <source>Text to place</source>
        <translation>Zu setzender Text</translation>
    </message>
    <message>
        <source>Background on</source>
        <translation>Hintergrund an</translation>
    </message>
    <message>
        <source>Colours</source>
        <translation>Farben</translation>
    </message>
    <message>
        <source>Padding</source>
        <translation>Rand</translation>
    </message>
    <message>
        <source>Corners</source>
        <translation>Ecken</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Background: on</source>
        <translation>Hintergrund: an</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Join screenshots…</source>
        <translation>Bildschirmfotos zusammenfügen …</translation>
    </message>
    <message>
        <source>Self-timer</source>
        <translation>Selbstauslöser</translation>
    </message>
    <message numerus="yes">
        <source>Whole screen in %n seconds</source>
        <translation>
            <numerusform>Ganzer Bildschirm in %n Sekunde</numerusform>
            <numerusform>Ganzer Bildschirm in %n Sekunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Front window in %n seconds</source>
        <translation>
            <numerusform>Vorderes Fenster in %n Sekunde</numerusform>
            <numerusform>Vorderes Fenster in %n Sekunden</numerusform>
        </translation>
    </message>
    <message>
        <source>Recent captures…</source>
        <translation>Letzte Aufnahmen …</translation>
    </message>
    <message>
        <source>Open the editor</source>
        <translation>Editor öffnen</translation>
    </message>
    <message>
        <source>Request a feature</source>
        <translation>Funktion vorschlagen</translation>
    </message>
    <message>
        <source>Quit Vimbrel</source>
        <translation>Vimbrel beenden</translation>
    </message>
    <message>
        <source>%1 (%2 is used by another app)</source>
        <translation>%1 (%2 wird von einer anderen App verwendet)</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
</context>
<context>
    <name>X11Grabber</name>
    <message>
        <source>The screen&apos;s colour format (depth %1) is not supported.</source>
        <translation>Das Farbformat des Bildschirms (Tiefe %1) wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>Capturing the screen on this desktop needs an X11 session for now. Log in with an X11 session (often called &quot;Xorg&quot;) to take screenshots.</source>
        <translation>Bildschirmaufnahmen auf dieser Arbeitsumgebung brauchen vorerst eine X11-Sitzung. Melden Sie sich mit einer X11-Sitzung (oft „Xorg“ genannt) an, um Bildschirmfotos aufzunehmen.</translation>
    </message>
    <message>
        <source>The area to capture is outside the screen.</source>
        <translation>Der aufzunehmende Bereich liegt außerhalb des Bildschirms.</translation>
    </message>
    <message>
        <source>The X server did not hand out the screen&apos;s picture (error %1).</source>
        <translation>Der X-Server hat das Bild des Bildschirms nicht herausgegeben (Fehler %1).</translation>
    </message>
</context>
<context>
    <name>ZoomField</name>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Zoom: click to type one (25 % to 800 %)</source>
        <translation>Zoom: klicken, um einen Wert einzugeben (25 % bis 800 %)</translation>
    </message>
</context>
</TS>
