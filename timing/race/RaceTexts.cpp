/*
 * Builds the Italian and English texts of the race window and hands out the one shared table that
 * holds them. The first call fills the table with the built-in pairs and then loads a language
 * file from the Qt resources; later calls return the same object. TG looks its keys up here, so no
 * setup call is needed before the first text is read. Several entries are templates, and their
 * markers decide how a caller must fill them: printf-style %d, %s and %u, or the numbered %1 and
 * %2 of QString::arg.
 */
#include "timing/race/RaceTexts.h"

namespace corvane::timing {

LangTable &TestiGara() {
    // The lambda runs once, on the first call, and C++ makes another thread that arrives meanwhile
    // wait until it has finished. The table is allocated with new and never deleted, so the
    // returned reference stays valid even for static objects destroyed at exit.
    static LangTable *t = [] {
        auto *l = new LangTable(QStringLiteral("FormGara"));
        // The arguments are key, Italian text, English text. Swapping the two texts still compiles
        // but shows the wrong language.
        l->Add("IDS_1", "Stampe NON attive!", "Printing NOT active!");
        l->Add("IDS_4", "Confermi la sospensione della gara?", "Do you confirm the suspension of the race?");
        l->Add("IDS_10", "Pista Aperta", "Track Open");
        l->Add("IDS_11", "Gara Terminata", "Race Over");
        l->Add("IDS_12", "Ordine di partenza", "Starting order");
        l->Add("IDS_19", "Recupero terminato!", "Recovery finished!");
        // The leading line break lets this text and the next be appended below a message that is
        // already there.
        l->Add("IDS_20", "\n%d tempi inferiori al minimo non considerati!", "\n%d times below the minimum ignored!");
        l->Add("IDS_21", "\n%d passaggi transponder non riconosciuti!", "\n%d unknown transponder passings!");
        l->Add("IDS_22", "Salvataggio giri!", "Saving laps!");
        l->Add("IDS_27", "Errore di collegamento con il Decoder!", "Decoder link error!");
        l->Add("IDS_29", "Tempo da Inizio gara", "Time from the race start");
        l->Add("IDS_30", "Tempo mancante a Fine gara", "Time to the race end");
        l->Add("IDS_31", "Gara sospesa!", "Race suspended!");
        l->Add("IDS_32", "Click destro per il conto alla rovescia e la partenza automatica",
               "Right click for the countdown and the automatic start");
        l->Add("IDS_32A", "Click (o Spazio) per la partenza", "Click (or Space) to start");
        l->Add("IDS_45", "Errore nell'assegnazione dei giri!\n", "Error assigning the laps!\n");
        // Takes two strings and then an integer. printf-style markers are filled by position, so
        // both languages must keep the same order and types.
        l->Add("IDS_72", "[%s] %s  Run: %d\nConfermi la cancellazione della prova cronometrata?",
               "[%s] %s  Run: %d\nDo you confirm deleting the timed run?");
        l->Add("IDS_115", "%d giri", "%d laps");
        // Adjacent literals join into one string, so only the comma after "Chiudere ugualmente?"
        // separates the Italian text from the English one.
        l->Add("IDS_234",
               "Ci sono delle connessioni attive al Database!\nI programmi collegati potrebbero perdere dei dati\n"
               "Chiudere ugualmente?",
               "There are active connections to the Database!\nThe connected programs could lose data\n"
               "Close anyway?");
        l->Add("IDS_241", "Nessun collegamento Corvane trovato!", "No Corvane link found!");
        l->Add("IDS_269", "Giri Modificati!", "Laps Modified!");
        // Numbered markers may change place in a translation, but their meaning differs between
        // keys: here and in dbRigheAttesa %2 is the count and %1 the detail in brackets, while in
        // dbSoloMemoria and dbRecuperate %1 is the count.
        l->Add("dbGiriAttesa", "Database non raggiungibile (%1): %2 giri in attesa, salvati su questo computer",
               "Database not reachable (%1): %2 laps waiting, kept on this computer");
        l->Add("dbRigheAttesa", "Database non raggiungibile (%1): %2 righe in attesa, salvate su questo computer",
               "Database not reachable (%1): %2 rows waiting, kept on this computer");
        l->Add("dbSoloMemoria", "ATTENZIONE: disco pieno su questo computer, %1 righe solo in memoria!",
               "WARNING: this computer's disk is full, %1 rows in memory only!");
        l->Add("dbRecuperate", "%1 righe rimaste su questo computer dall'ultima sessione: scritte nel database (%2)",
               "%1 rows left on this computer by the last session: written to the database (%2)");
        l->Add("errSer", "Errore comunicazione transponder!", "Transponder communication error!");
        l->Add("attenzione", "Attenzione!", "Warning!");
        l->Add("notvalid", "N. transponder non valido!", "Invalid transponder number!");
        l->Add("chiudere", "Chiudere la gara prima di uscire", "Close the race before exiting");
        l->Add("conferma", "Conferma", "Confirm");
        l->Add("exit", "Confermi l'uscita dal programma?", "Do you confirm exiting the program?");
        l->Add("confchiudi", "Chiudere la gara?", "Close the race?");
        l->Add("stoptest", "Test terminato!", "Test finished!");
        l->Add("timer", "Valore SET timer (sec)?", "Timer SET value (sec)?");
        l->Add("AddrTime", "Indirizzo di CorvaneTime?\nLasciare vuoto per la ricerca automatica",
               "CorvaneTime address?\nLeave empty for the automatic search");
        l->Add("lastCol", "T. Giro", "Lap T.");
        l->Add("start", "Start", "Start");
        l->Add("relativo", "Relativo", "Relative");
        l->Add("previsione", "Previsione", "Prediction");
        l->Add("distacco", "Distacco", "Gap");
        l->Add("bestLaps", "Giri Cons.", "Cons. Laps");
        l->Add("griglia", "Griglia", "Grid");
        l->Add("scaglionata", "Partenza scaglionata", "Staggered start");
        l->Add("inLinea", "Partenza in linea", "Grid start");
        l->Add("ultima", "Ultima cronometrata", "Last timed race");
        l->Add("errParametri", "Errore nel caricamento dei parametri!", "Error loading the parameters!");
        l->Add("tit3", "Pilota", "Driver");
        l->Add("tit4", "Giri", "Laps");
        l->Add("tit5", "T. Totale", "Total T.");
        l->Add("tit9", "Info", "Info");
        l->Add("tit10", "Transp.", "Transp.");
        // In Qt menu and button texts "&" marks the shortcut letter. The letters must differ
        // within one language: English "T&rack" takes R because "&Test" already uses T.
        l->Add("batteria", "&Batteria", "&Heat");
        l->Add("imposta", "&Imposta", "&Settings");
        l->Add("stampa", "&Stampa", "&Print");
        l->Add("log", "&Log RX", "&Log RX");
        l->Add("esci", "&ESCI", "&EXIT");
        l->Add("pista", "&Pista", "T&rack");
        l->Add("video", "Vedi Video", "Show Video");
        l->Add("verifica", "&Verifica", "&Test");
        l->Add("ripeti", "Ripetizione Gara", "Repeat Race");
        l->Add("correzioni", "Correggi giri", "Correct laps");
        l->Add("recupero", "Recupero Gara", "Race Recovery");
        l->Add("classRT", "Vedi Class.", "Show Rank.");
        l->Add("classRTno", "Nasc. Class.", "Hide Rank.");
        l->Add("comandi", "&Comandi", "&Commands");
        l->Add("connetti", "Collega a CorvaneTime...", "Connect to CorvaneTime...");
        l->Add("pausa", "Pausa", "Pause");
        l->Add("chTransp", "N. transponder modificato", "Transponder number changed");
        l->Add("IDS_270", "Inserimento n. prova", "Run number");
        l->Add("IDS_271", "Quale prova va recuperata?", "Which run is to be recovered?");
        l->Add("IDS_272", "Valore non valido!", "Invalid value!");
        l->Add("IDS_280", "Dati mancanti!\nConfermi il recupero dell'ultima gara partita?",
               "Missing data!\nDo you confirm recovering the last race started?");
        // The passing number is printed with %u, so the argument has to be unsigned, unlike the %d
        // counts elsewhere.
        l->Add("IDS_281", "Confermi il recupero della gara a partire dal giro\nn.: %u?",
               "Do you confirm recovering the race from the passing\nno.: %u?");
        l->Add("IDS_282", "Non ci sono dati per recuperare questa prova!", "There are no data to recover this run!");
        l->Add("IDS_283", "Il decoder è impegnato!", "The decoder is busy!");
        l->Add("IDS_284", "Decoder non pronto!", "Decoder not ready!");
        l->Add("IDS_306", "Quanti giri (+/-)?", "How many laps (+/-)?");
        l->Add("IDS_307", "Non posso togliere più giri di quelli cronometrati!",
               "I cannot remove more laps than those timed!");
        l->Add("IDS_309", "Aggiornamento dati temporaneo", "Temporary data update");
        l->Add("IDS_310", "Nuova durata gara in Giri:", "New race length in laps:");
        l->Add("IDS_311", "Durata non valida!", "Invalid length!");
        // This warning takes the new length as a lap number (%d), whereas IDS_318 takes a duration
        // already formatted as text (%s); the two keys are not interchangeable.
        l->Add("IDS_312",
               "La nuova durata (%d) è inferiore ai giri trascorsi quindi la gara terminerà immediatamente.\nContinuare?",
               "The new length (%d) is below the laps already run, so the race will end at once.\nContinue?");
        l->Add("IDS_315", "Nuova durata gara in Minuti:", "New race length in minutes:");
        l->Add("IDS_318",
               "La nuova durata (%s) è inferiore al tempo trascorso quindi la gara terminerà immediatamente.\nContinuare?",
               "The new length (%s) is below the time already run, so the race will end at once.\nContinue?");
        l->Add("IDS_321", "Nuovo tempo minimo sul giro (sec):", "New minimum lap time (sec):");
        // The value is asked for in seconds, while the error text of IDS_322 gives its limit in
        // minutes: 59 minutes are 3540 seconds.
        l->Add("IDS_322", "Tempo minimo non valido (max 59 minuti)!", "Invalid minimum time (max 59 minutes)!");
        l->Add("tipoStart", "Vuoi cambiare il tipo di partenza?", "Do you want to change the start kind?");
        QString errore;
        // A failed load is only logged, and the table is still returned with the pairs added
        // above. The message goes through "%s" so that a percent sign in it, for instance from a
        // path, is not read as a format marker.
        if (!l->AddFile(QStringLiteral(":/lang/FormGara.lang"), &errore)) qWarning("%s", qUtf8Printable(errore));
        return l;
    }();
    return *t;
}

}  // namespace corvane::timing
