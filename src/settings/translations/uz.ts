<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uz">
<context>
    <name>translatable</name>
    <message>
        <source>Russian</source>
        <translation>Ruscha</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inglizcha</translation>
    </message>
    <message>
        <source>Belarussian</source>
        <translation>Belaruscha</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Nemischa</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Ispancha</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Fransuzcha</translation>
    </message>
    <message>
        <source>Kazakh</source>
        <translation>Qozoqcha</translation>
    </message>
    <message>
        <source>Kyrgyz</source>
        <translation>Qirgʻizcha</translation>
    </message>
    <message>
        <source>Portuguese (Brazilian)</source>
        <translation>Portugalcha (Braziliya)</translation>
    </message>
    <message>
        <source>Uzbek</source>
        <translation>Oʻzbekcha</translation>
    </message>
</context>
</TS>
