<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>EditorModel</name>
    <message numerus="yes">
        <source>Copied %n lines of text.</source>
        <translation>
            <numerusform>Copied %n line of text.</numerusform>
            <numerusform>Copied %n lines of text.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HistoryView</name>
    <message numerus="yes">
        <source>Captures you take appear here (the last %n).</source>
        <translation>
            <numerusform>Captures you take appear here (the last one).</numerusform>
            <numerusform>Captures you take appear here (the last %n).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>JoinFlow</name>
    <message numerus="yes">
        <source>%n files could not be opened.</source>
        <translation>
            <numerusform>%n file could not be opened.</numerusform>
            <numerusform>%n files could not be opened.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Joining %n pictures...</source>
        <translation>
            <numerusform>Joining %n picture...</numerusform>
            <numerusform>Joining %n pictures...</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Stitch</name>
    <message numerus="yes">
        <source>Joined %n screenshots.</source>
        <translation>
            <numerusform>Joined %n screenshot.</numerusform>
            <numerusform>Joined %n screenshots.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 screenshots did not overlap the one before, so they were placed one under another.</source>
        <translation>
            <numerusform>%n of %1 screenshots did not overlap the one before, so it was placed one under another.</numerusform>
            <numerusform>%n of %1 screenshots did not overlap the one before, so they were placed one under another.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots were the same as the one before, so they were left out.</source>
        <translation>
            <numerusform>%n screenshot was the same as the one before, so it was left out.</numerusform>
            <numerusform>%n screenshots were the same as the one before, so they were left out.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message numerus="yes">
        <source>Whole screen in %n seconds</source>
        <translation>
            <numerusform>Whole screen in %n second</numerusform>
            <numerusform>Whole screen in %n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Front window in %n seconds</source>
        <translation>
            <numerusform>Front window in %n second</numerusform>
            <numerusform>Front window in %n seconds</numerusform>
        </translation>
    </message>
</context>
</TS>
