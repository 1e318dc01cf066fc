-- Common database (comune.db in local mode, schema "comune" in server mode).
-- One text for SQLite and PostgreSQL: the loader replaces {R} (the row key column
-- "rowid") and {K} (the type of a named serial key) with each engine's declaration.
-- Names are lower case and unquoted; texts are VARCHAR, amounts NUMERIC(18,4).

CREATE TABLE utenti (
    nome            VARCHAR(10) NOT NULL,
    ditta           VARCHAR(3),
    livello         SMALLINT,
    porta           VARCHAR(3),
    PRIMARY KEY (nome)
);

CREATE TABLE anaditta (
    codice          VARCHAR(3) NOT NULL,
    anno            INTEGER,
    codice_studio   VARCHAR(10),
    capitale        VARCHAR(20),
    cciaa           VARCHAR(5),
    num_cciaa       VARCHAR(15),
    ng              VARCHAR(10)
);
CREATE INDEX anaditta_codice ON anaditta (codice);

CREATE TABLE clifo (
    codice_studio   VARCHAR(10) NOT NULL,
    data_validita   DATE,
    rag_sociale     VARCHAR(80),
    ind             VARCHAR(60),
    citta           VARCHAR(40),
    prov            VARCHAR(2),
    p_iva           VARCHAR(16),
    cod_fiscale     VARCHAR(16)
);
CREATE INDEX clifo_studio ON clifo (codice_studio, data_validita);

CREATE TABLE datiamm (
    cod_ditta       VARCHAR(3) NOT NULL,
    riga            SMALLINT,
    data_validita   DATE,
    nome            VARCHAR(40),
    cognome         VARCHAR(40),
    qualita         VARCHAR(40)
);
CREATE INDEX datiamm_ditta ON datiamm (cod_ditta, riga, data_validita);

CREATE TABLE camera (
    cciaa           VARCHAR(5) NOT NULL,
    ente            VARCHAR(60),
    numero          VARCHAR(20),
    data            DATE,
    agenzia         VARCHAR(60)
);

CREATE TABLE volumi (
    cod_ditta       VARCHAR(3) NOT NULL,
    volume          VARCHAR(100)
);

CREATE TABLE datiagg (
    cod_ditta       VARCHAR(3) NOT NULL,
    data_validita   DATE,
    albo            VARCHAR(20),
    categoria       VARCHAR(40),
    sezione         VARCHAR(40)
);

CREATE TABLE pdc (
    numero          VARCHAR(3) NOT NULL,
    codice          VARCHAR(9) NOT NULL,
    descrizione     VARCHAR(80),
    modifica        VARCHAR(1),
    PRIMARY KEY (numero, codice)
);

CREATE TABLE pdccee (
    codice          {K},
    anno            SMALLINT NOT NULL,
    abbreviato      VARCHAR(1) NOT NULL,
    sezione         SMALLINT,
    titolo          VARCHAR(1),
    sotto_titolo    SMALLINT,
    progressivo     SMALLINT,
    prog_label      VARCHAR(10),
    sub_progressivo SMALLINT,
    descrizione     VARCHAR(255),
    sub_totale      VARCHAR(1),
    utente          VARCHAR(10)
);
-- One row per item key. Archives made with a plain index keep it, and whatever they hold
-- twice: the chart window refuses a stored key under its save lock on either.
CREATE UNIQUE INDEX pdccee_voce ON pdccee (anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo);

CREATE TABLE tasson (
    id              INTEGER NOT NULL,
    data_rilascio   DATE,
    tipo_tassonomia VARCHAR(1),
    tipo_bilancio   VARCHAR(1),
    tipo_conto      VARCHAR(1),
    descrizione     VARCHAR(150),
    ordine          INTEGER,
    id_padre        INTEGER,
    operazione      SMALLINT,
    PRIMARY KEY (id)
);
CREATE INDEX tasson_albero ON tasson (data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto);

CREATE TABLE pdctas (
    data_rilascio   DATE,
    anno_pdccee     INTEGER,
    abbreviato      VARCHAR(1),
    sezione         SMALLINT,
    titolo          VARCHAR(1),
    sotto_titolo    SMALLINT,
    progressivo     SMALLINT,
    sub_progressivo SMALLINT,
    id_tasson       INTEGER,
    operazione      VARCHAR(1)
);
CREATE INDEX pdctas_voce ON pdctas (data_rilascio, anno_pdccee, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo);

CREATE TABLE desni (
    quadro          SMALLINT NOT NULL,
    prospetto       SMALLINT NOT NULL,
    riga            SMALLINT NOT NULL,
    descrizione     VARCHAR(80),
    gruppo          VARCHAR(3),
    utente          VARCHAR(10),
    {R}
);
CREATE UNIQUE INDEX desni_chiave ON desni (quadro, prospetto, riga);

CREATE TABLE ordcee (
    riga            INTEGER,
    numero          VARCHAR(3) NOT NULL,
    conto           VARCHAR(9) NOT NULL,
    {R}
);
CREATE INDEX ordcee_conto ON ordcee (numero, conto);

CREATE TABLE ordtas (
    num_pdc         VARCHAR(3) NOT NULL,
    conto           VARCHAR(9) NOT NULL,
    id_tasson       INTEGER,
    operazione      VARCHAR(1)
);
CREATE UNIQUE INDEX ordtas_conto ON ordtas (num_pdc, conto);
