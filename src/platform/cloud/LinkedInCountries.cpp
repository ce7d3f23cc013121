#include "platform/cloud/LinkedInCountries.h"

namespace quillon {

const QStringList& linkedInCountries() {
    static const QStringList names{
    "Andorra", "UnitedArabEmirates", "Afghanistan", "Albania", "Armenia", "Angola", "Argentina", "Austria",
    "Azerbaijan", "BosniaAndHerzegovina", "Barbados", "Bangladesh", "Belgium", "BurkinaFaso", "Bulgaria",
    "Bahrain", "Burundi", "Benin", "Brunei", "Bolivia", "Brazil", "Bahamas", "Bhutan", "Botswana", "Belarus",
    "Belize", "Canada", "CongoDemocraticRepublic", "CentralAfricanRepublic", "Congo", "Switzerland",
    "IvoryCoast", "Chile", "Cameroon", "China", "Colombia", "CostaRica", "Cuba", "CapeVerde", "Cyprus",
    "CzechRepublic", "Germany", "Djibouti", "Denmark", "Dominica", "DominicanRepublic", "Algeria", "Ecuador",
    "Estonia", "Egypt", "Eritrea", "Spain", "Ethiopia", "Finland", "Fiji", "Micronesia", "France", "Gabon",
    "UnitedKingdom", "Grenada", "Georgia", "Ghana", "Gambia", "Guinea", "EquatorialGuinea", "Greece",
    "Guatemala", "GuineaBissau", "Guyana", "Honduras", "Croatia", "Haiti", "Hungary", "Indonesia", "Ireland",
    "Israel", "India", "Iraq", "Iran", "Iceland", "Italy", "Jamaica", "Jordan", "Japan", "Kenya",
    "Kyrgyzstan", "Cambodia", "Kiribati", "Comoros", "SaintKittsAndNevis", "NorthKorea", "SouthKorea",
    "Kuwait", "Kazakhstan", "Laos", "Lebanon", "SaintLucia", "Liechtenstein", "SriLanka", "Liberia",
    "Lesotho", "Lithuania", "Luxembourg", "Latvia", "Libya", "Morocco", "Monaco", "Moldova", "Montenegro",
    "Madagascar", "MarshallIslands", "NorthMacedonia", "Mali", "Myanmar", "Mongolia", "Mauritania", "Malta",
    "Mauritius", "Maldives", "Malawi", "Mexico", "Malaysia", "Mozambique", "Namibia", "Niger", "Nigeria",
    "Nicaragua", "Netherlands", "Norway", "Nepal", "Nauru", "NewZealand", "Oman", "Panama", "Peru",
    "PapuaNewGuinea", "Philippines", "Pakistan", "Poland", "Portugal", "Palau", "Paraguay", "Qatar",
    "Romania", "Serbia", "Russia", "Rwanda", "SaudiArabia", "SolomonIslands", "Seychelles", "Sudan", "Sweden",
    "Singapore", "Slovenia", "Slovakia", "SierraLeone", "SanMarino", "Senegal", "Somalia", "Suriname",
    "SouthSudan", "SaoTomeAndPrincipe", "ElSalvador", "Syria", "Eswatini", "Chad", "Togo", "Thailand",
    "Tajikistan", "TimorLeste", "Turkmenistan", "Tunisia", "Tonga", "Turkey", "TrinidadAndTobago", "Tanzania",
    "Ukraine", "Uganda", "UnitedStates", "Uruguay", "Uzbekistan", "SaintVincentAndTheGrenadines", "Venezuela",
    "Vietnam", "Vanuatu", "Samoa", "Yemen", "SouthAfrica", "Zambia", "Zimbabwe", "Australia", "None",
    };
    return names;
}

}  // namespace quillon
