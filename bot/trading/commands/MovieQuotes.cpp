/*
 * Hands out film quotes by number or at random from one constant table. The random pick goes
 * through the numbered lookup, so both share its range check and its fallback line. The table
 * holds views of string literals, and a caller gets a string of its own.
 */
#include "trading/history/OrderHistory.h"

#include <QtCore/qrandom.h>

#include <array>

namespace orderhistory {

namespace {

// Short film lines, half in Russian and half in English; the last one answers an index outside the table.
const std::array<QStringView, 51> Quotes = {{
    u"«Я вернусь.» (Терминатор)",
    u"«May the Force be with you.» (Star Wars)",
    u"«Красота — страшная сила.» (Весна)",
    u"«Here's looking at you, kid.» (Casablanca)",
    u"«Восток — дело тонкое.» (Белое солнце пустыни)",
    u"«I'll be back.» (The Terminator)",
    u"«Надо, Федя, надо.» (Операция «Ы»)",
    u"«Houston, we have a problem.» (Apollo 13)",
    u"«Птичку жалко.» (Кавказская пленница)",
    u"«Life is like a box of chocolates.» (Forrest Gump)",
    u"«Огласите весь список, пожалуйста.» (Операция «Ы»)",
    u"«You're gonna need a bigger boat.» (Jaws)",
    u"«Меня терзают смутные сомнения.» (Иван Васильевич меняет профессию)",
    u"«Why so serious?» (The Dark Knight)",
    u"«Шоб я так жил!» (Свадьба в Малиновке)",
    u"«To infinity and beyond!» (Toy Story)",
    u"«Сила в правде.» (Брат 2)",
    u"«Keep your friends close, but your enemies closer.» (The Godfather Part II)",
    u"«Надеюсь, это не последний раз.» (Место встречи изменить нельзя)",
    u"«There's no place like home.» (The Wizard of Oz)",
    u"«Жить хорошо. А хорошо жить — еще лучше!» (Кавказская пленница)",
    u"«I see dead people.» (The Sixth Sense)",
    u"«Вор должен сидеть в тюрьме!» (Место встречи изменить нельзя)",
    u"«Hasta la vista, baby.» (Terminator 2)",
    u"«Кто ходит в гости по утрам, тот поступает мудро.» (Винни-Пух)",
    u"«Elementary, my dear Watson.» (The Adventures of Sherlock Holmes)",
    u"«Спокойствие, только спокойствие.» (Малыш и Карлсон)",
    u"«Frankly, my dear, I don't give a damn.» (Gone with the Wind)",
    u"«Ребята, давайте жить дружно!» (Приключения кота Леопольда)",
    u"«Show me the money!» (Jerry Maguire)",
    u"«Наши люди в булочную на такси не ездят.» (Бриллиантовая рука)",
    u"«I'm the king of the world!» (Titanic)",
    u"«Лед тронулся, господа присяжные заседатели!» (Двенадцать стульев)",
    u"«Greed, for lack of a better word, is good.» (Wall Street)",
    u"«Заграница нам поможет.» (Двенадцать стульев)",
    u"«Just keep swimming.» (Finding Nemo)",
    u"«Счастливые часов не наблюдают.» (Горе от ума)",
    u"«After all, tomorrow is another day!» (Gone with the Wind)",
    u"«Семь бед — один ответ.» (Иван Васильевич меняет профессию)",
    u"«Carpe diem. Seize the day, boys.» (Dead Poets Society)",
    u"«Танцуют все!» (Бриллиантовая рука)",
    u"«Nobody's perfect.» (Some Like It Hot)",
    u"«Свежо предание, а верится с трудом.» (Горе от ума)",
    u"«The stuff that dreams are made of.» (The Maltese Falcon)",
    u"«Кончил дело — гуляй смело.» (Иван Васильевич меняет профессию)",
    u"«Fasten your seatbelts. It's going to be a bumpy night.» (All About Eve)",
    u"«Деньги не пахнут.» (Гараж)",
    u"«Roads? Where we're going, we don't need roads.» (Back to the Future)",
    u"«Утро вечера мудренее.» (Морозко)",
    u"«I'll have what she's having.» (When Harry Met Sally)",
    u"«Всё будет хорошо.» (Приходите завтра)",
}};

} // namespace

// Quotes are numbered from 1: number 1 is the first table entry, number 50 the entry at index 49.
// The entry at index 50 has no number of its own; 0, a negative number or 51 leads to it, so a
// caller need not check the range.
QString movieQuote(int index)
{
    // The limit 50, the fallback index and the array size 51 belong together: a quote added to the
    // table has to move all three.
    if (index < 1 || index > 50)
        return Quotes[50].toString();
    // The check above has ruled out values below 1, so the subtraction cannot go negative before
    // the unsigned conversion.
    return Quotes[std::size_t(index - 1)].toString();
}

QString GetRandomMovieQuote()
{
    // Qt's global generator seeds itself and may be shared by threads. The number drawn lies
    // within the numbered range, so the fallback line does not come up here.
    return movieQuote(QRandomGenerator::global()->bounded(1, 50));
}

} // namespace orderhistory
