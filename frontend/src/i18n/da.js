// Danish texts: translations of the English ones; a key missing here falls back to English.
export const da = {
  updateBannerPrefix: 'Version',
  updateBannerSuffix: 'er tilgængelig',
  updateBannerCta: 'Geninstallér fra rarazivid.com',

  eulaAgreeAria: 'Jeg accepterer slutbrugerlicensaftalen og privatlivspolitikken',
  eulaAgreeLineHtml:
    'Jeg accepterer Zorv-projektets <a href="{eulaUrl}" target="_blank" rel="noopener noreferrer">slutbrugerlicensaftale</a>',
  eulaNoteHtml:
    'Bemærk, at vi ikke indsamler nogen brugerdata, jf. vores <a href="{privacyUrl}" target="_blank" rel="noopener noreferrer">privatlivspolitik</a>.',
  eulaContinueBtn: 'Fortsæt',
  eulaContinueBusy: 'Fortsætter…',
  eulaBackBtn: 'Tilbage',
  eulaAcceptSaveFailedAlert: 'Din accept kunne ikke gemmes. Prøv igen.',
  eulaWelcomeIconAlt: 'Zorv Block-logo',
  eulaProjectBlurb:
    'Zorv Block er lavet af Zorv-projektet hos Rarazivid, et lille hold, der bygger gratis værktøjer til fokus. Kildekoden er åben, så alle kan læse og forbedre den.',

  welcomeOnboardingTitle: 'Velkommen til Zorv Block',
  welcomeOnboardingSubtitle: 'Et open source-værktøj, der blokerer de hjemmesider\nog apps, som trækker dig væk fra dit fokus.',
  welcomeHowHeading: 'SÅDAN KOMMER DU I GANG (vi guider dig igennem 😊)',
  welcomeStep1TitleAutomationHtml: 'Tillad {APPLE}Automatisering',
  welcomeStep1BodyAutomationHtml:
    'I Safari, Chrome, Brave og Edge bruger Zorv Block automatisering til at blokere hjemmesider. Vi beder dig om at give adgang.',
  welcomeStep2TitleFirefoxHtml: 'Opsæt {LOGO}Zorv Focus i Firefox',
  welcomeStep2BodyFirefoxHtml:
    'Blokering i Firefox bruger vores {LOGO}<strong>Zorv Focus</strong>-udvidelse. Vi guider dig gennem installationen fra Firefox Add-ons.',
  welcomeStep2TitleHtml: 'Opsæt {LOGO}Zorv Focus',
  welcomeStep2BodyHtml:
    'Blokering af hjemmesider bruger vores {LOGO}<strong>Zorv Focus</strong>-udvidelse. Vi guider dig gennem installationen i dine browsere.',
  welcomeStep3TitleHtml: 'Begynd at blokere! 🥳',
  welcomeStep3BodyHtml:
    'Vælg de hjemmesider og apps, der distraherer dig, og bestem, hvornår de skal være utilgængelige. Zorv Block klarer resten.',
  welcomeDemoToggleLabel: 'Se det i aktion — 30 sek.',
  welcomeDemoVideoCaption: 'Kort demo — opret blokeringslister, og se hvordan blokeringer føles',
  welcomeDemoPlayAriaLabel: 'Afspil demovideo',
  welcomeDemoResumeAriaLabel: 'Genoptag demovideo',
  welcomeDemoPauseAriaLabel: 'Sæt demovideo på pause',
  welcomeDemoFullscreenEnterAriaLabel: 'Fuld skærm',
  welcomeDemoFullscreenExitAriaLabel: 'Afslut fuld skærm',
  welcomeDemoCloseLabel: 'Luk',
  welcomeFooter1Html:
    'Lavet af Zorv-projektet hos <a href="{siteUrl}" target="_blank" rel="noopener noreferrer">Rarazivid</a>.',
  welcomeFooter2Html:
    'Zorv Block er open source: <a href="{sourceUrl}" target="_blank" rel="noopener noreferrer">læs koden</a>.',
  welcomeOnboardingContinueBtn: 'Kom i gang',

  migrationPreWelcomeTitle: 'Velkommen til Zorv Block 2.0',
  migrationPreSubtitle: 'En engangsoprydning er nødvendig for at fuldføre din opgradering.',
  migrationPreExplainerHtml:
    'Zorv Block blokerer nu hjemmesider gennem en browserudvidelse i stedet for en hjælper på systemniveau.<br>Vi skal:',
  migrationPreBulletHelper: 'Stoppe og fjerne den gamle privilegerede hjælper',
  migrationPreBulletHostsHtml: 'Gendanne din <code>/etc/hosts</code>-fil (en sikkerhedskopi gemmes)',
  migrationPreBulletBlocklists: 'Bevare alle dine eksisterende blokeringslister',
  migrationPreWarnHtml:
    'Du bliver bedt om din administratoradgangskode <strong>én</strong> gang. Blokeringen holder en kort pause under skiftet. Efter oprydningen sætter Zorv Block automatisk <strong>Zorv Focus</strong>-udvidelsen op i dine browsere — du skal blot tillade den i private/inkognito-faner.',
  migrationContinue: 'Fortsæt',
  migrationPostTitleCleanup: 'Oprydning fuldført',
  migrationPostSubtitleCleanup: 'Næsten færdig — gør opsætningen af Zorv Focus færdig i hver browser, du bruger.',
  migrationChecklistCleanedOld: 'Den gamle version er ryddet op',
  migrationChecklistBlocklistsPreserved: 'Dine blokeringslister er bevaret',
  migrationChecklistExtLinesHtml: '<span class="checklist-ext-title">{title}</span><br>{subtitle}',
  migrationExtTitleMac: 'Slå Zorv Block til i dine browsere',
  migrationExtSubMac: 'Blokering af hjemmesider bruger <strong>macOS-automatisering</strong> til Safari, Chrome og Edge.',
  migrationExtSubMacFirefox:
    'Blokering af hjemmesider bruger <strong>macOS-automatisering</strong> til Safari, Chrome og Edge og <strong>Zorv Focus-udvidelsen</strong> til Firefox.',
  migrationExtStep1Mac:
    'Klik på <strong>Giv adgang</strong> ved hver browser nedenfor, og godkend macOS-tilladelsen. Ser du <strong>Åbn indstillinger for automatisering</strong>, så klik på den og slå Zorv Block til igen.',
  migrationExtStep2MacFirefox:
    'Til Firefox: klik på <strong>Installér</strong> nedenfor for at tilføje {FOCUS}<strong>Zorv Focus</strong> fra Add-ons, og tillad den derefter i private vinduer.',
  migrationHowtoHeading: 'Opsætning',
  migrationHowtoLi1Html:
    'Klik på <strong>Installér</strong> ved hver browser nedenfor for at tilføje {FOCUS}<strong>Zorv Focus</strong>.',
  migrationHowtoLi3Html: 'Kom tilbage hertil — hver browser bliver grøn, når den er klar.',
  migrationDone: 'Jeg er færdig',
  migrationSkip: 'Spring over for nu',
  migrationSetupAllReadyOne: '<strong>Din browser er klar.</strong> Du kan afslutte opsætningen.',
  migrationSetupAllReadyMany: '<strong>Alle dine browsere er klar.</strong> Du kan afslutte opsætningen.',
  migrationApproveAdminPrompt: 'Godkend administratorforespørgslen for at fortsætte…',
  migrationTryAgain: 'Prøv igen',
  migrationCleanupNeedAdmin: 'Vi skal bruge administratortilladelsen for at blive færdige — dine blokeringslister er i sikkerhed.',
  migrationCleanupRetryGeneric: 'Noget gik galt. Klik for at prøve igen.',

  settingsTitle: 'Indstillinger',
  settingsDone: 'Færdig',
  settingsGeneralHeading: 'Generelt',
  settingsEnforcementHeading: 'Håndhævelse',
  settingsManageHeading: 'Administrér',
  settingsDiagnosticsLabel: 'Virker noget ikke?',
  settingsSetupBtn: 'Opsætning',
  settingsOnboardingBtn: 'Introduktion',
  settingsDiagnosticsBtn: 'Diagnostik',
  yourVersionPrefix: 'Version',
  latestVersionPrefix: 'Seneste version:',
  lightDarkMode: 'Udseende',
  language: 'Sprog',
  themeAuto: 'Auto',
  themeLight: 'Lyst',
  themeDark: 'Mørkt',
  languagePickerCurrent: 'Nuværende sprog',
  languagePickerSwitch: 'Skift til',

  macAutomationIntroBadge: 'Nyhed',
  macAutomationIntroTitle: 'Blokering af hjemmesider på macOS fungerer lidt anderledes nu',
  macAutomationIntroLeadHtml:
    'For at gøre blokeringen lettere at sætte op bruger de fleste browsere nu <strong>macOS-automatisering</strong> i stedet for Zorv Focus-udvidelsen. Her er den nye opsætning.',
  macAutomationIntroAutomationBrowsers: 'Safari, Chrome, Edge og Brave',
  macAutomationIntroAutomationMethod: 'macOS-automatisering',
  macAutomationIntroFirefoxLabel: 'Firefox',
  macAutomationIntroExtensionMethod: 'Zorv Focus-udvidelse',
  macAutomationIntroUnchangedHtml: 'Dine <strong>blokeringslister og skemaer er uændrede</strong> — intet skal gøres om.',
  macAutomationIntroReviewBtn: 'Gennemgå browseropsætning',
  macAutomationIntroDismissBtn: 'Forstået',

  andWord: 'og',
  close: 'Luk',
  cancel: 'Annuller',
  locale: 'da-DK',
  dayAbbrevMon0: ['man', 'tir', 'ons', 'tor', 'fre', 'lør', 'søn'],
  dayLetterMon0: ['M', 'T', 'O', 'T', 'F', 'L', 'S'],
};
