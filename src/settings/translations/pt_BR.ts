<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>translatable</name>
    <message>
        <source>Russian</source>
        <translation>Russo</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inglês</translation>
    </message>
    <message>
        <source>Belarussian</source>
        <translation>Bielorrusso</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Alemão</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Espanhol</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Francês</translation>
    </message>
    <message>
        <source>Kazakh</source>
        <translation>Cazaque</translation>
    </message>
    <message>
        <source>Kyrgyz</source>
        <translation>Quirguiz</translation>
    </message>
    <message>
        <source>Portuguese (Brazilian)</source>
        <translation>Português (Brasil)</translation>
    </message>
    <message>
        <source>Uzbek</source>
        <translation>Uzbeque</translation>
    </message>
</context>
</TS>
