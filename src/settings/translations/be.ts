<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="be">
<context>
    <name>translatable</name>
    <message>
        <source>Russian</source>
        <translation>Руская</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Англійская</translation>
    </message>
    <message>
        <source>Belarussian</source>
        <translation>Беларуская</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Нямецкая</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Іспанская</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Французская</translation>
    </message>
    <message>
        <source>Kazakh</source>
        <translation>Казахская</translation>
    </message>
    <message>
        <source>Kyrgyz</source>
        <translation>Кіргізская</translation>
    </message>
    <message>
        <source>Portuguese (Brazilian)</source>
        <translation>Партугальская (Бразілія)</translation>
    </message>
    <message>
        <source>Uzbek</source>
        <translation>Узбекская</translation>
    </message>
</context>
</TS>
