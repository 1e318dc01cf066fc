-- Company database (ditt<code>.db in local mode, schema "ditt<code>" in server mode).
-- One text for SQLite and PostgreSQL: the loader replaces {R} (the row key column
-- "rowid") and {K} (the type of a named serial key) with each engine's declaration.
-- No table here may be named like a common table: both engines would shadow it.

CREATE TABLE parditta (
    anno            INTEGER NOT NULL,
    codval          VARCHAR(4),
    data_in         DATE,
    data_fin        DATE,
    pdc             VARCHAR(3),
    PRIMARY KEY (anno)
);

CREATE TABLE ivaditta (
    anno            INTEGER NOT NULL,
    cod_att_iva     VARCHAR(10)
);
CREATE INDEX ivaditta_anno ON ivaditta (anno);

CREATE TABLE bilcee (
    anno            INTEGER NOT NULL,
    codice          SMALLINT,
    sezione         SMALLINT,
    titolo          VARCHAR(1),
    sotto_titolo    SMALLINT,
    progressivo     SMALLINT,
    sub_progressivo SMALLINT,
    prog_label      VARCHAR(10),
    riga            SMALLINT,
    descrizione     VARCHAR(255),
    importo1        NUMERIC(18,4),
    importo2        NUMERIC(18,4),
    importo3        NUMERIC(18,4),
    importo4        NUMERIC(18,4),
    importo5        NUMERIC(18,4),
    modifica        VARCHAR(1),
    sub_totale      VARCHAR(1),
    utente          VARCHAR(10)
);
CREATE UNIQUE INDEX bilcee_codice ON bilcee (anno, codice);
CREATE INDEX bilcee_voce ON bilcee (anno, sezione, titolo, sotto_titolo, progressivo, sub_progressivo);

CREATE TABLE tempcee (
    id              {K},
    anno            INTEGER NOT NULL,
    numero          VARCHAR(3) NOT NULL,
    conto           VARCHAR(9),
    dare_att        NUMERIC(18,4),
    avere_att       NUMERIC(18,4),
    saldo_att       NUMERIC(18,4),
    entro_att       NUMERIC(18,4),
    oltre_att       NUMERIC(18,4),
    dare_pre        NUMERIC(18,4),
    avere_pre       NUMERIC(18,4),
    saldo_pre       NUMERIC(18,4),
    entro_pre       NUMERIC(18,4),
    oltre_pre       NUMERIC(18,4),
    sezione         SMALLINT,
    titolo          VARCHAR(1),
    sotto_titolo    SMALLINT,
    progressivo     SMALLINT,
    prog_label      VARCHAR(10),
    sub_progressivo SMALLINT,
    riga            INTEGER,
    descrizione     VARCHAR(80),
    f_cee           SMALLINT
);
CREATE INDEX tempcee_voce ON tempcee (anno, sezione, titolo, sotto_titolo, progressivo, sub_progressivo);

CREATE TABLE tempcee2 (
    anno             INTEGER,
    numero           VARCHAR(1),
    conto            VARCHAR(9),
    saldoi_att       NUMERIC(18,4),
    progdare_att     NUMERIC(18,4),
    progavere_att    NUMERIC(18,4),
    imp1_att         NUMERIC(18,4),
    imp2_att         NUMERIC(18,4),
    imp3_att         NUMERIC(18,4),
    saldoi_bck       NUMERIC(18,4),
    progdare_bck     NUMERIC(18,4),
    progavere_bck    NUMERIC(18,4),
    imp1_pre         NUMERIC(18,4),
    imp2_pre         NUMERIC(18,4),
    saldo_finale_pre NUMERIC(18,4),
    sezione          SMALLINT,
    titolo           VARCHAR(1),
    sotto_titolo     SMALLINT,
    progressivo      SMALLINT,
    sub_progressivo  SMALLINT,
    descrizione      VARCHAR(50),
    segno            VARCHAR(1),
    quadro           SMALLINT,
    prospetto        SMALLINT,
    des_prospetto    VARCHAR(40),
    riga             SMALLINT,
    des_riga         VARCHAR(40),
    utente           VARCHAR(10),
    {R}
);
CREATE INDEX tempcee2_conto ON tempcee2 (anno, numero, conto);
CREATE INDEX tempcee2_prosp ON tempcee2 (anno, numero, quadro, prospetto);
CREATE INDEX tempcee2_voce ON tempcee2 (anno, numero, sezione, titolo, sotto_titolo, progressivo, sub_progressivo);

CREATE TABLE notades (
    anno            INTEGER NOT NULL,
    quadro          SMALLINT NOT NULL,
    riga            SMALLINT NOT NULL,
    des_riga        VARCHAR(80),
    PRIMARY KEY (anno, quadro, riga)
);

CREATE TABLE notaimp (
    anno             SMALLINT NOT NULL,
    quadro           SMALLINT NOT NULL,
    prospetto        SMALLINT NOT NULL,
    des_prospetto    VARCHAR(40),
    sub_prospetto    SMALLINT NOT NULL,
    des_subprospetto VARCHAR(80),
    riga             SMALLINT NOT NULL,
    des_riga         VARCHAR(40),
    imp1             DECIMAL(14,2),
    imp2             DECIMAL(14,2),
    imp3             DECIMAL(14,2),
    imp4             DECIMAL(14,2),
    imp5             DECIMAL(14,2),
    imp6             DECIMAL(14,2),
    imp7             DECIMAL(14,2),
    voce             VARCHAR(20),     -- the balance item a row was built from (VoceKey text)
    {R}
);
CREATE INDEX notaimp_chiave ON notaimp (anno, quadro, prospetto, sub_prospetto, riga);

CREATE TABLE pdctot (
    numero          VARCHAR(3) NOT NULL,
    anno            INTEGER NOT NULL,
    codice          VARCHAR(9),
    d00 NUMERIC(18,4), d01 NUMERIC(18,4), d02 NUMERIC(18,4), d03 NUMERIC(18,4),
    d04 NUMERIC(18,4), d05 NUMERIC(18,4), d06 NUMERIC(18,4), d07 NUMERIC(18,4),
    d08 NUMERIC(18,4), d09 NUMERIC(18,4), d10 NUMERIC(18,4), d11 NUMERIC(18,4),
    d12 NUMERIC(18,4),
    a00 NUMERIC(18,4), a01 NUMERIC(18,4), a02 NUMERIC(18,4), a03 NUMERIC(18,4),
    a04 NUMERIC(18,4), a05 NUMERIC(18,4), a06 NUMERIC(18,4), a07 NUMERIC(18,4),
    a08 NUMERIC(18,4), a09 NUMERIC(18,4), a10 NUMERIC(18,4), a11 NUMERIC(18,4),
    a12 NUMERIC(18,4)
);
CREATE INDEX pdctot_conto ON pdctot (numero, anno, codice);

CREATE TABLE pdcdes (
    numero          VARCHAR(3) NOT NULL,
    codice          VARCHAR(9) NOT NULL,
    descrizione     VARCHAR(80),
    PRIMARY KEY (numero, codice)
);

CREATE TABLE beniamm (
    codice          SMALLINT NOT NULL,
    codcom          SMALLINT,
    coddit          SMALLINT,
    codcee1         SMALLINT,
    codcee2         SMALLINT,
    rifcod          SMALLINT,
    PRIMARY KEY (codice)
);
CREATE INDEX beniamm_rifcod ON beniamm (rifcod);

CREATE TABLE ammort (
    codice          SMALLINT NOT NULL,
    codcee1         SMALLINT,
    codcee2         SMALLINT,
    PRIMARY KEY (codice)
);

CREATE TABLE ammdit (
    codcom          SMALLINT NOT NULL,
    coddit          SMALLINT NOT NULL,
    codcee1         SMALLINT,
    codcee2         SMALLINT,
    PRIMARY KEY (codcom, coddit)
);

CREATE TABLE cespiti (
    cespite         SMALLINT NOT NULL,
    anno            SMALLINT,
    tipo            VARCHAR(1),
    flag_civ        VARCHAR(1),
    valore          INTEGER,
    fondo           INTEGER,
    valore_e        NUMERIC(18,4),
    fondo_e         NUMERIC(18,4),
    segno1          VARCHAR(1),
    segno2          VARCHAR(1)
);
CREATE INDEX cespiti_anno ON cespiti (cespite, anno);

CREATE TABLE pagbol (
    anno            INTEGER,
    registro        VARCHAR(2),
    des_reg         VARCHAR(30),
    attiv_iva       VARCHAR(1),
    num_reg         INTEGER,
    flag_bollo      VARCHAR(1),
    num_pag         INTEGER,
    intestazione    VARCHAR(150),
    id_stampa       VARCHAR(40),     -- the print whose record wrote the row (named by its copy's note)
    stampa_dal      INTEGER,         -- the first page of that print
    stampa_al       INTEGER          -- its last page
);
CREATE UNIQUE INDEX pagbol_chiave ON pagbol (anno, registro, attiv_iva, num_reg);

CREATE TABLE blocchi (
    registro        VARCHAR(2),
    attiv_iva       VARCHAR(1),
    data_vidim      DATE,
    soggetto        VARCHAR(60),
    residuo         INTEGER,
    utilizzo        INTEGER,
    {R}
);

CREATE TABLE blcanno (
    anno            INTEGER,
    registro        VARCHAR(2),
    attiv_iva       VARCHAR(1),
    pagine          INTEGER,
    data_stampa     DATE,
    utente          VARCHAR(10),
    id_stampa       VARCHAR(40),     -- the print whose record wrote the row (named by its copy's note)
    stampa_dal      INTEGER,         -- the first sheet of the block that print took
    stampa_al       INTEGER          -- its last sheet
);
CREATE UNIQUE INDEX blcanno_chiave ON blcanno (anno, registro, attiv_iva);

-- Every print of a year on the inventory register that the program recorded, each with its
-- own mark: the year's row of pagbol or blcanno carries the last one's, and a year printed
-- again keeps here the record of the prints before it.
CREATE TABLE bolstampe (
    anno            INTEGER,
    registro        VARCHAR(2),
    attiv_iva       VARCHAR(1),
    id_stampa       VARCHAR(40),     -- the print's mark (named by its copy's note)
    fogli           VARCHAR(1),      -- 'S' on pre-numbered sheets, 'N' numbered by the program
    stampa_dal      INTEGER,         -- its first page, or the first sheet of the block it took
    stampa_al       INTEGER,         -- its last
    data_stampa     DATE,
    utente          VARCHAR(10),
    login           VARCHAR(64),     -- the login that recorded it
    registrata      TIMESTAMP,       -- the moment the archive recorded it, by its clock (UTC)
    {R}
);
CREATE UNIQUE INDEX bolstampe_chiave ON bolstampe (id_stampa);
CREATE INDEX bolstampe_anno ON bolstampe (anno, registro, attiv_iva);
